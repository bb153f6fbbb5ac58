#pragma once
// CAIStateMovement: a character's legs and neck. It turns the character
// toward a wanted direction at its turn rate, drives its motion aggregate
// with a speed, chooses the idle or walking animation and runs one of three
// movement sub-states embedded in it:
//
//     CAIStatePathFind      walks to a point (or an object's current
//                           position) along a route of the path graph, with
//                           stuck tests, bump pauses and detours
//     CAIStateFlee          gets away from a threat object or point
//     CAIStateMoveToObject  goes to an object and stays near it
//
// The flee and move-to-object states walk through the movement's path-find
// state; they never walk by themselves. Every character carries one movement
// state (CAIBase::m_Movement) and runs it every frame: Update turns, then
// UpdateState runs the current movement's handler.
//
// Routes and node lists are kept in the states and reused from walk to walk:
// once a list has room, walking allocates nothing.
#include "AI/AIState.h"
#include "AI/PathNodeList.h"
#include "Framework/AITimer.h"
#include "Framework/ILink.h"

#include <engine/EngineTypes.h>

#include <cstdint>

// Longest route a saved record may hold: twice the graph's 2,000 nodes (a
// patrol route may list its nodes twice).
constexpr uint32_t kAIMaxSavedRoute = 4000;

// The path-following state.
class CAIStatePathFind : public CAIState {
    DECLARE_STATE_MAP(CAIStatePathFind, CAIState)

public:
    enum : int32_t {
        PATHSTATE_WALK = 1,
        PATHSTATE_BUMPPAUSE = 2,
        PATHSTATE_DETOUR = 3,
        PATHSTATE_INITIAL = 4,
    };
    // The start record: the point, or the object whose position is the goal.
    struct Params {
        Vector vPoint;
        ObjHandle hObject;  // 0 = walk to the point
    };

    CAIStatePathFind();
    // Empties the route and breaks the goal link.
    ~CAIStatePathFind() override;

    // Starts a walk -> 0 when neither the route's first step nor a detour
    // can be made.
    int Start(CAIBase* pAI, const void* pParams) override;
    // Clears the done and failed flags (valid in the frame they are set).
    void Update() override;
    int IsDone() override { return m_bDone; }

    // Takes the next waypoint and makes the first step -> 0 when the step
    // is blocked.
    int FollowRoute();
    // Reacts to being blocked: a detour, or a pause behind a character.
    int OnBump();
    // Tries to step around an obstacle -> 0 (walk failed) when no side is free.
    int Detour();
    // Whether the character can step fDist along its orientation turned by
    // fYaw from vFrom, and one unit further along its motion direction.
    int TestStep(const Vector& vFrom, float fDist, float fYaw);

    bool Save(MessageHandle hWrite, uint32_t dwFlags);
    // -> false for an unknown state id or a route longer than the record.
    bool Load(MessageHandle hRead, uint32_t dwFlags);

    // ---- Members, in order ---------------------------------------------------
    Vector m_vGoal;
    Vector m_vLastPos;   // position at the last step
    Vector m_vWaypoint;  // the next node, the goal or a detour point
    Vector m_vStep;      // expected displacement of one frame
    int32_t m_bFailed;
    int32_t m_bDone;
    CILink m_GoalLink;  // owner = the character, target = the goal object
    int32_t m_bNewRoute;
    CAITimer m_PauseTimer;
    int32_t m_bObstructed;  // an obstacle was met since the last node
    CAITimer m_ReachTimer;
    CPathNodeList m_Route;  // remaining nodes, next first

private:
    void Walking();
    void BumpPause();
    void Detouring();
    // FollowRoute, else Detour (unless the route named a node the graph lacks).
    int FollowOrDetour();
    // Ends the walk as failed.
    void Fail();

    CPathNodeList m_Near;  // scratch of the start and goal node searches
    int32_t m_bBadRoute;   // the route named a node the graph lacks
};

// The flee state.
class CAIStateFlee : public CAIState {
    DECLARE_STATE_MAP(CAIStateFlee, CAIState)

public:
    enum : int32_t {
        FLEESTATE_HOLD = 1,
        FLEESTATE_TONODE = 2,
        FLEESTATE_RUNAWAY = 3,
        FLEESTATE_INITIAL = 4,
    };
    struct Params {
        ObjHandle hObject;  // 0 = flee from the point
        Vector vPoint;
        float fDistance;
    };

    CAIStateFlee();
    ~CAIStateFlee() override;

    int Start(CAIBase* pAI, const void* pParams) override;
    // Notices a threat object that has gone.
    void Update() override;
    int IsDone() override { return m_bDone; }

    int SelectFleeNode();
    int RunAway();
    int Hold();

    bool Save(MessageHandle hWrite, uint32_t dwFlags);
    bool Load(MessageHandle hRead, uint32_t dwFlags);

    int32_t m_bFromObject;
    CILink m_FleeLink;  // owner = the character, target = the threat
    Vector m_vFleePoint;
    int32_t m_bDone;
    int32_t m_bFailed;
    float m_fDistance;  // how far to flee; the radius of the node search
    CAITimer m_Timer;   // re-check interval
    Vector m_vFleeNode;

private:
    void Holding();
    void ToNode();
    void Running();
    // The threat's position.
    Vector ThreatPos() const;
    bool ThreatGone() const { return m_bFromObject && m_FleeLink.m_hTarget == 0; }

    CPathNodeList m_Nodes;  // scratch of the node search
};

// The move-to-object state.
class CAIStateMoveToObject : public CAIState {
    DECLARE_STATE_MAP(CAIStateMoveToObject, CAIState)

public:
    enum : int32_t {
        MTOSTATE_MOVE = 1,
        MTOSTATE_WAIT = 2,
        MTOSTATE_INITIAL = 3,
    };
    struct Params {
        ObjHandle hObject;
        int32_t bUseRotation;
        Rotation rRot;
        float fMinDist;
        float fMaxDist;
    };

    CAIStateMoveToObject();
    ~CAIStateMoveToObject() override;

    int Start(CAIBase* pAI, const void* pParams) override;
    int IsDone() override { return m_bDone; }

    void ComputeDest();
    int Repath();
    void Wait();

    bool Save(MessageHandle hWrite, uint32_t dwFlags);
    bool Load(MessageHandle hRead, uint32_t dwFlags);

    int32_t m_bDone;  // the object is gone
    int32_t m_bFailed;
    CAITimer m_Timer;
    Vector m_vDest;
    Vector m_vLastDest;
    Rotation m_Rotation;
    float m_fMinDist;
    float m_fMaxDist;
    int32_t m_bUseRotation;
    CILink m_ObjectLink;  // owner = the character, target = the object

private:
    void Moving();
    void Waiting();
};

enum AIMoveState : int32_t {
    MOVESTATE_STOPPED = 1,
    MOVESTATE_FLEE = 2,
    MOVESTATE_MOVETOOBJECT = 3,
    MOVESTATE_PATHFIND = 4,
    MOVESTATE_INITIAL = 5,
};

class CAIStateMovement : public CAIState {
    DECLARE_STATE_MAP(CAIStateMovement, CAIState)

public:
    CAIStateMovement();
    ~CAIStateMovement() override;

    // Attaches to the character, takes its current forward axis as the
    // wanted facing and stops -> 1.
    int Start(CAIBase* pAI, const void* pParams) override;
    // Turns toward the wanted facing at the character's turn rate.
    void Update() override;
    // The movement state never finishes.
    int IsDone() override { return 0; }

    // Idle animation, speed 0, state STOPPED -> 1.
    int Stop();
    // The motion aggregate's speed.
    void SetSpeedScale(float fSpeed);
    // The wanted facing (normalised; a zero direction keeps the old one) and
    // whether to turn at double rate.
    void SetFacingDirection(const Vector& vDir, int bFast);
    // Faces a point; nothing when it is the character's own position.
    void FacePoint(const Vector& vPoint, int bFast);
    // Keep facing the target while stopped (both flags); with bFace and a
    // target while stopped, turns toward it at once, fast.
    void SetFaceTarget(int bFace, int bKeep);
    // Walks to a point -> 0 (and stopped) when no walk starts.
    int MoveToPoint(const Vector& vPoint);
    // Goes to an object and stays between the two distances from it (or at
    // the rotated offset in its frame) -> 0 (and stopped) when no walk starts.
    int MoveToObject(ObjHandle hObject, int bUseRotation, const Rotation* pRot, float fMinDist,
                     float fMaxDist);
    // Flees from an object or a point -> 0 for no object, or when neither a
    // flee node nor a way straight away was found (the character then holds).
    int FleeFromObject(ObjHandle hObject, float fDistance);
    int FleeFromPoint(const Vector& vPoint, float fDistance);
    // The move speed times the facing cosine, 0 while facing 90 degrees or
    // more away.
    float GetCurrentSpeed();
    // Whether the current movement has arrived (per state).
    int HasArrived();

    bool Save(MessageHandle hWrite, uint32_t dwFlags);
    bool Load(MessageHandle hRead, uint32_t dwFlags);

    // ---- Members, in order ---------------------------------------------------
    int32_t m_bFailed;  // the last movement ended in failure
    CAIStateFlee m_Flee;
    CAIStateMoveToObject m_MoveToObject;
    CAIStatePathFind m_PathFind;
    uint8_t m_bFaceTarget;  // keep facing the target while stopped
    int32_t m_bFastTurn;
    float m_fFacingDot;  // forward . wanted facing
    Vector m_vWantedFacing;
    float m_fCurSpeed;

private:
    void Stopped();
    void Fleeing();
    void MovingToObject();
    void PathFinding();
    // The character's current forward axis.
    Vector CurrentForward() const;
};
