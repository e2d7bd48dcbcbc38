#include "extras/About.h"

#include "window/Main.h"
