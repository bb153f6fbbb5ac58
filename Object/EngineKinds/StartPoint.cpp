#include "EngineKinds/StartPoint.h"

StartPoint::~StartPoint() = default;

NO_PROPERTIES(StartPoint)
REGISTER_CLASS(StartPoint, BaseClass, 0, nullptr, nullptr)
