#include "EngineKinds/Sprite.h"

#include "Framework/RealToInt.h"
#include "Module/EngineInterface.h"

// A colour value as a whole number in a byte; out-of-range values are held
// at the ends of the range instead of wrapping.
static uint8_t ColorByte(float fValue)
{
    return RealToInt<uint8_t>(fValue);
}

uint32_t SpriteEngineMessage(BaseClass* pObject, uint32_t msgId, void* pData, float fData)
{
    auto* pSprite = static_cast<Sprite*>(pObject);
    if (pSprite && msgId == ENGMSG_PRECREATE && pData) {
        auto* pRecord = static_cast<CObjectCreateRecord*>(pData);
        pRecord->m_nObjectType = OBJTYPE_SPRITE;

        // Read at every precreate; a sprite made by code gets no properties,
        // so its colour starts cleared and its scale stays as the record has it.
        pSprite->m_nRed = pSprite->m_nGreen = pSprite->m_nBlue = pSprite->m_nAlpha = 0;
        CPropValue value;
        if (ReadLevelProp("Color", &value)) {
            pSprite->m_nRed = ColorByte(value.m_vVector.x);
            pSprite->m_nGreen = ColorByte(value.m_vVector.y);
            pSprite->m_nBlue = ColorByte(value.m_vVector.z);
        }
        if (ReadLevelProp("Scale", &value))
            pRecord->m_vScale = value.m_vVector;
        if (ReadLevelProp("Alpha", &value))
            pSprite->m_nAlpha = ColorByte(value.m_fReal * 255.0f);
    } else if (pSprite && msgId == ENGMSG_FIRSTUPDATE && g_pEngine) {
        g_pEngine->SetColor(pSprite->m_hObject, pSprite->m_nRed / 255.0f,
                            pSprite->m_nGreen / 255.0f, pSprite->m_nBlue / 255.0f,
                            pSprite->m_nAlpha / 255.0f);
    }
    return CommonEngineMessage(pObject, msgId, pData, fData);
}

BEGIN_PROPERTIES(Sprite)
PropString("Filename"), PropLongInt("Flags", 1), PropVector("Scale", 1.0f, 1.0f, 1.0f),
    PropColor("Color", 255.0f, 255.0f, 255.0f), PropReal("Alpha", 1.0f),
    END_PROPERTIES
    REGISTER_CLASS(Sprite, BaseClass, CLASSFLAG_BIT3, SpriteEngineMessage, CommonObjectMessage)

        BEGIN_PROPERTIES(ProjectorSprite) PropString("Filename", "sprite.spr"),
    END_PROPERTIES REGISTER_CLASS(ProjectorSprite, BaseClass, CLASSFLAG_NOOBJECT,
                                  CommonEngineMessage, CommonObjectMessage)
