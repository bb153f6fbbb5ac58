#pragma once
// CMotion: the aggregate through which the module steers an object. It holds
// a unit direction and a speed, turns the object to face the direction, and
// turns the speed into a physics velocity that follows the ground and keeps
// the falling speed of objects under gravity. The player, every AI character
// and every talent instance carry one and add it to their aggregate chain.
//
// It answers only the save and load messages; everything else happens when
// its owner calls it.
#include "Framework/BaseClass.h"

#include <engine/EngineTypes.h>

#include <cstdint>

// A ground whose normal has a y of at most this is too steep to walk: the
// object slides down it (a slope of about 30 degrees or more).
constexpr float kMotionSteepSlopeY = 0.866f;
// The hold given to the physics while the speed is 0.
constexpr float kMotionHold = 100000.0f;

class CMotion : public Aggregate {
public:
    CMotion();
    ~CMotion() override;
    CMotion(const CMotion&) = delete;
    CMotion& operator=(const CMotion&) = delete;

    // Takes the owner, faces its present orientation, speed 0, releases the
    // physics hold and clears the acceleration.
    void Init(ObjHandle hOwner);

    // Turns the owner to face the direction (flattened while m_bUpright; a
    // zero vector stays zero). The stored direction is the forward axis of
    // the orientation given to the owner. With m_bCheckDims the collision
    // box is turned too, and everything is rolled back when the engine
    // refuses the turned box.
    void SetDirection(const Vector* pDir);
    const Vector* GetDirection() const { return &m_vDirection; }
    const Vector* GetRight() const { return &m_vRight; }

    // Stores the point and faces it.
    void SetDestination(const Vector* pPoint);
    const Vector* GetDestination() const { return &m_vDestination; }

    // Speed along the direction, given to the physics as a velocity that
    // follows the ground (a steep slope makes the object slide down) and
    // keeps the falling speed of an object under gravity.
    void SetSpeed(float fSpeed);
    float GetSpeed() const { return m_fSpeed; }

    // Places the owner (no collision).
    void MoveTo(const Vector* pPos);
    void GetPosition(Vector* pOut) const;

    uint32_t OnEngineMessage(BaseClass* pOwner, uint32_t msgId, void* pData, float fData) override;

    bool IsUpright() const { return m_bUpright != 0; }
    void SetUpright(bool b) { m_bUpright = b ? 1 : 0; }
    bool IsCheckDims() const { return m_bCheckDims != 0; }
    void SetCheckDims(bool b) { m_bCheckDims = b ? 1 : 0; }
    ObjHandle GetOwner() const { return m_hOwner; }

    // ---- Fields, in the aggregate's order ------------------------------------
    ObjHandle m_hOwner;  // the moved object, 0 until Init
    uint8_t m_bUpright;  // directions are flattened (y = 0) before normalising
    float m_fSpeed;
    Vector m_vDestination;  // last point given to SetDestination
    Vector m_vDirection;    // unit direction (the owner's forward axis)
    Vector m_vRight;        // right axis of the current orientation
    int32_t m_bCheckDims;   // turning also turns the collision box

private:
    // Faces the direction: rotation, axes, the owner's orientation.
    void Face(const Vector& vDir, Rotation* pRot);
    void Save(MessageHandle hWrite) const;
    void Load(MessageHandle hRead);
};
