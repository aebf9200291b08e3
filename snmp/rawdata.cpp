#include "rawdata.h"
