#include "app/State.h"
#include <QWidget>
