function checkFormOption(helper, call, forms)
%CHECKFORMOPTION  A helper's option 'Form': the default, the spellings of name and value, the errors.
%   call(varargin) calls the helper with valid positional arguments and
%   varargin after them; forms are the option's values, the default first.
%   Each error must carry helper:Form or helper:option and name the cause.
sameCalls = {
  @() call('Form', forms{1}),          @() call(),                  [helper ', Form given as the default']
  @() call('form', upper(forms{2})),   @() call('Form', forms{2}),  [helper ', name and value in other cases']
};
expectSame(sameCalls);
badCalls = {
  @() call('Form', 'dense'),                    [helper ':Form'],   [helper ', an unknown form'],        {'Form must be', ['''' forms{1} ''''], ['''' forms{2} ''''], '''dense'''}
  @() call('Form', 3),                          [helper ':Form'],   [helper ', a number for the form'],  {'Form must be', '1 x 1 double'}
  @() call('Form', forms(2)),                   [helper ':Form'],   [helper ', the form in a cell'],     {'Form must be', '1 x 1 cell'}
  @() call('Form'),                             [helper ':option'], [helper ', Form without a value'],   {'name-value pairs'}
  @() call('Form', forms{2}, 'Form', forms{2}), [helper ':option'], [helper ', Form twice'],             {'more than once'}
  @() call('Form', forms{2}, 'Cooling', 1),     [helper ':option'], [helper ', an unknown option'],      {'option 2', 'Form'}
};
expectErrors(badCalls);
end
