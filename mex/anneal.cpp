#include "mex/anneal.h"
