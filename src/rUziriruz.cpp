#include "rUziriruz.h"
