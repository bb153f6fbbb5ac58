#include "Characters/AIMeatMonster.h"

#include "Actors/Actor.h"
#include "Module/ClassRegistry.h"
#include "Module/EngineInterface.h"

NO_PROPERTIES(CAIMeatMonster)
REGISTER_CLASS(CAIMeatMonster, CAIBase, 0, nullptr, nullptr)

CAIMeatMonster::CAIMeatMonster() = default;

CAIMeatMonster::~CAIMeatMonster() = default;

CAIMeatMonster* CAIMeatMonster::FromHandle(ObjHandle hObject)
{
    return static_cast<CAIMeatMonster*>(QelObjectOfClass(hObject, "CAIMeatMonster"));
}

void CAIMeatMonster::OnMeatLost(int32_t /*nPiece*/) {}
