#include "window/Main.h"

#include "extras/About.h"
