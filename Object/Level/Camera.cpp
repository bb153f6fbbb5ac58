#include "Level/Camera.h"

constinit uint8_t g_nActiveCameras = 0;
