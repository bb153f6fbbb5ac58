#pragma once
// CScaleSprite: a placed sprite with its own scale, colour and render
// options. It can stick itself flat onto the surface behind it, and the
// trigger texts DAMAGE and DESTROY show a damaged or destroyed picture (or,
// for DESTROY without one, remove the sprite).
//
// SpritePictures is the damaged/destroyed picture rule, shared with the info
// sprite.
#include "Framework/QelBase.h"

#include <engine/EngineTypes.h>

#include <cstdint>

// The damaged and destroyed pictures of a sprite. A picture counts as set
// only when its text is not empty, also after a load.
struct SpritePictures {
    SpritePictures() = default;
    SpritePictures(const SpritePictures&) = delete;
    SpritePictures& operator=(const SpritePictures&) = delete;
    ~SpritePictures() { Free(); }

    // Keeps the text as the picture (an empty text clears it).
    static void SetPicture(TextHandle* phPicture, const char* sFile);
    // Reads the two level properties, each only when found.
    void ReadProperties(const char* sDamagedProp, const char* sDestroyedProp);
    // Preloads the pictures that are set as sprites.
    void Preload() const;
    // The trigger text, whole and without regard to case: DAMAGE shows the
    // damaged picture; DESTROY shows the destroyed one or, without it,
    // removes the object. -> true when the text was one of the two.
    bool OnTriggerText(ObjHandle hObject, const char* sText) const;
    // Both texts in order; the load keeps no handle for an empty text.
    void Save(MessageHandle hWrite) const;
    void Load(MessageHandle hRead);
    void Free();

    TextHandle m_hstrDamagedFilename = 0;
    TextHandle m_hstrDestroyedFilename = 0;
};

class CScaleSprite : public CQelBase {
public:
    CScaleSprite();
    ~CScaleSprite() override;

    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    uint32_t OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;

    float m_fScaleX, m_fScaleY, m_fScaleZ;
    float m_fRed, m_fGreen, m_fBlue, m_fAlpha;
    uint8_t m_bFlushWithWorld, m_bRotatable, m_bGlow, m_bZBufferBias, m_bNoZBuffer;
    SpritePictures m_Pictures;

protected:
    void ReadProps();
    void FillRecord(CObjectCreateRecord* pRecord) const;
    void FirstUpdate(float fData);
    void Update();
};

DECLARE_CLASS_RECORD(CScaleSprite);
