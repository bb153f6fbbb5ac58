#pragma once
// CAIMeatMonster: the monster built from separate meat pieces and arms that
// ride on nodes of its model. The pieces report their death to it through
// OnMeatLost; until the monster's own behaviour is filled in, a lost piece
// changes nothing here.
#include "AI/AIBase.h"

#include <engine/EngineTypes.h>

#include <cstdint>

class CAIMeatMonster : public CAIBase {
public:
    CAIMeatMonster();
    ~CAIMeatMonster() override;

    // The monster of a handle, or null when the object is none or not a
    // CAIMeatMonster (or a class derived from it).
    static CAIMeatMonster* FromHandle(ObjHandle hObject);

    // Piece nPiece has been destroyed.
    virtual void OnMeatLost(int32_t nPiece);
};

DECLARE_CLASS_RECORD(CAIMeatMonster);
