#pragma once
// GameStartPoint: a named place where a player is put into the level. Every
// start point is listed in s_GameStartPoints while it exists; the player's
// placement takes the one named by the world start, else one at random. A
// start point sleeps from its first update on: it exists only to be found.
#include "Framework/PtrList.h"
#include "Framework/QelBase.h"

class GameStartPoint;

// Every live start point, in construction order.
using GameStartPointList = PtrList<GameStartPoint*>;
extern GameStartPointList s_GameStartPoints;

class GameStartPoint : public CQelBase {
public:
    GameStartPoint();
    ~GameStartPoint() override;

    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;

    GameStartPointList::Node* m_pListNode;
};

DECLARE_CLASS_RECORD(GameStartPoint);
