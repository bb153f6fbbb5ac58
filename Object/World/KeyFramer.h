#pragma once
// CKeyFramer: moves one or more objects of a level (lifts, trains, props, a
// cinematic's camera) along a path of keys. At its first update it collects
// the objects named by ObjectName, finds the keys named BaseKeyName + a
// number, turns them into a list of KeyData records in path order and
// removes the key objects. While active it advances a path position every
// update, by the keys' time stamps or at the constant speed that covers the
// whole path in TotalPathTime, along straight lines or Bezier curves, and
// blends the keys' orientations. Every moved object keeps the offset it had
// from the first key. Passing a key sends the key's message.
#include "Framework/BaseClass.h"
#include "World/KeyData.h"

#include <engine/EngineTypes.h>

#include <cstdint>
#include <vector>

// The most keys and moved objects one key framer takes.
constexpr uint32_t kMaxKeyFramerKeys = 255;
constexpr uint32_t kMaxKeyFramerObjects = 255;
// Room of the queue of statements received before the first update.
constexpr uint32_t kPendingCmdsSize = 1024;
// Chords per Bezier segment when measuring a path.
constexpr int kBezierChords = 20;

// The point at t of the cubic Bezier curve p0, p1, p2, p3.
Vector BezierPoint(const Vector& p0, const Vector& p1, const Vector& p2, const Vector& p3, float t);

class CKeyFramer : public BaseClass {
public:
    CKeyFramer();
    ~CKeyFramer() override;

    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    uint32_t OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;
    // Called when the MOVETO destination is reached.
    virtual void Pause() { PauseMotion(); }

    // Also called by a cinematic trigger on a key framer it spawns.
    bool ReadProps(CObjectCreateRecord* pRecord);
    void SetObjectName(const char* sName);

    void HandleTriggerMsg(ObjHandle hSender, const char* sText);
    void GoActive(bool bRestart);
    void GoInactive();
    void PauseMotion();
    void Resume();
    void SetForward();
    void SetBackward();
    void ToggleDirection();
    void GoToKey(const char* sName);
    void MoveToKey(const char* sName);
    void SetTarget(const char* sName);
    KeyData* FindKey(const char* sName);

    bool BuildKeys();
    void ComputePathLengths();
    void Update();
    void KeyReached();
    bool Interpolate(bool* pDone);
    void MoveObjects(bool bTurn);
    void OnLinkBroken(ObjHandle hObject);

    bool Save(MessageHandle hWrite, int nFlags);
    bool Load(MessageHandle hRead, int nFlags);

    // The number of moved objects (0 without a list).
    uint32_t ObjectCount() const;
    // The moved object at a list position.
    ObjHandle ObjectAt(uint32_t nIndex) const;

    char* m_sPendingCmds;
    ObjHandle m_hSoundObject;
    ObjHandle m_hTarget;
    Vector m_vTargetOffset;
    Vector m_vCurPos;
    float m_fTotalPathTime;
    float m_fPathLength;
    float m_fPathSpeed;
    float m_fCurTime;
    float m_fEndTime;
    float m_fSoundRadius;
    float m_fSegFraction;
    TextHandle m_hstrObjectName;
    TextHandle m_hstrTargetName;
    TextHandle m_hstrBaseKeyName;
    TextHandle m_hstrActiveSound;
    uint8_t m_bUseTotalTime;
    uint8_t m_bStartActive;
    uint8_t m_bLooping;
    uint8_t m_bIgnoreOffsets;
    uint8_t m_bActive;
    uint8_t m_bPaused;
    uint8_t m_bFinished;
    uint8_t m_bFirstUpdate;
    uint8_t m_bAlignToPath;
    uint8_t m_bPushObjects;
    uint8_t m_nKeys;
    int32_t m_nDirection;  // 0 forward, 1 backward
    int32_t m_nWaveform;
    int32_t m_bAutoDeactivate;
    KeyData* m_pFirstKey;
    KeyData* m_pNextKey;
    KeyData* m_pFromKey;
    KeyData* m_pToKey;
    KeyData* m_pLastKey;
    KeyData* m_pDestKey;
    std::vector<Vector> m_PosOffsets;    // per moved object, in list order
    std::vector<Rotation> m_RotOffsets;  // per moved object, in list order
    ObjListHandle m_hObjects;
    int32_t m_nRotationWave;
    SoundHandle m_hActiveSound;

private:
    void QueueStatement(const CWordList& words);
    void FreeKeys();
    void StopActiveSound();
    int KeyIndex(const KeyData* pKey) const;
    KeyData* KeyAt(int nIndex) const;
    // Orientation of moved object i for the path orientation rPath, the
    // path position before this move and the object's new position.
    Rotation ObjectOrientation(uint32_t nIndex, const Rotation& rPath, const Vector& vPathBefore,
                               const Vector& vPos);
};

DECLARE_CLASS_RECORD(CKeyFramer);
