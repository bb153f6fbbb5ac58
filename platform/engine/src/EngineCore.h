#pragma once
// The two sub-interfaces of the engine; they forward to the engine's pieces.
#include "EngineState.h"

namespace engine {

class Engine::UtilityImpl final : public CEngineUtility {
public:
    explicit UtilityImpl(Engine& e)
        : m_e(e)
    {
    }
    uint32_t NewMessage(MessageHandle* pOut, uint32_t nSize) override;
    uint32_t SplitWords(CWordList* pList) override;
    int16_t GetObjectType(ObjHandle hObject) override;
    void RotationToMatrix(const Rotation& rRot, CMatrix* pOut) override;
    uint32_t GetAnimationBox(ObjHandle hObject, int32_t nAnim, Vector* pOut) override;
    uint32_t OpenDiskFile(const char* sName, const char* sMode, CEngineStream** ppOut) override;
    uint32_t PointQuery(const Vector& vPos) override;
    uint32_t WriteDiskFile(const char* sName, const void* pData, uint32_t nBytes) override;
    uint32_t RemoveDiskFile(const char* sName) override;
    uint32_t RenameDiskFile(const char* sFrom, const char* sTo) override;
    uint32_t CheckObjectStream(CEngineStream* pStream, ClassHandle* phClientClass, char* sWhy,
                               size_t nWhySize) override;

private:
    Engine& m_e;
};

class Engine::PhysicsImpl final : public CEnginePhysics {
public:
    explicit PhysicsImpl(Engine& e)
        : m_e(e)
    {
    }
    void SetMotionValue(ObjHandle hObject, float fValue) override;
    float GetMotionValue(ObjHandle hObject) override;
    uint32_t GetMotionVelocity(ObjHandle hObject, Vector* pOut) override;
    void SetMotionVelocity(ObjHandle hObject, const Vector& vVelocity) override;
    void SetMotionAcceleration(ObjHandle hObject, const Vector& vAccel) override;
    uint32_t GetMotionAcceleration(ObjHandle hObject, Vector* pOut) override;
    void AddDeliveredPush(ObjHandle hObject, const Vector& vPush) override;
    uint32_t GetDeliveredPush(ObjHandle hObject, Vector* pOut) override;
    uint32_t StepMotion(ObjHandle hObject, float fSeconds, Vector* pDisplacement) override;
    uint32_t GetPhysicsVector(ObjHandle hObject, Vector* pOut) override;
    uint32_t GetCollisionExtents(ObjHandle hObject, Vector* pOut) override;
    uint32_t SetCollisionExtents(ObjHandle hObject, const Vector& vDims, uint32_t nFlags) override;
    bool GetGroundContact(ObjHandle hObject, CGroundContact* pOut) override;

private:
    Engine& m_e;
};

}  // namespace engine
