#pragma once
// The engine's start point: a plain marker object with a class of its own,
// reached through the BaseClass handlers.
#include "Framework/BaseClass.h"

class StartPoint : public BaseClass {
public:
    ~StartPoint() override;
};

DECLARE_CLASS_RECORD(StartPoint);
