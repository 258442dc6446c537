// Host services for tests and benchmarks: one that keeps everything it is
// given, in order, and one that drops everything.
#pragma once

#include <string>
#include <vector>

#include "common/host_services.h"

namespace potts {

class RecordingHostServices : public HostServices {
 public:
  enum class Kind { Warning, Print };
  struct Event {
    Kind kind;
    std::string text;
  };

  void warning(const char* message) override { events.push_back({Kind::Warning, message}); }
  void print(const char* text) override { events.push_back({Kind::Print, text}); }
  // Says yes from the given question on (1 = the first); never when 0.
  bool interruptRequested() override {
    ++interrupt_questions;
    return interrupt_from_question != 0 && interrupt_questions >= interrupt_from_question;
  }

  std::vector<std::string> warnings() const {
    std::vector<std::string> result;
    for (const auto& event : events)
      if (event.kind == Kind::Warning) result.push_back(event.text);
    return result;
  }
  // All printed text, concatenated.
  std::string printed() const {
    std::string result;
    for (const auto& event : events)
      if (event.kind == Kind::Print) result += event.text;
    return result;
  }
  void clear() { events.clear(); }

  std::vector<Event> events;
  long long interrupt_questions = 0;
  long long interrupt_from_question = 0;
};

class SilentHostServices : public HostServices {
 public:
  void warning(const char*) override {}
  void print(const char*) override {}
};

}  // namespace potts
