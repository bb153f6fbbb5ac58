// A character in its damage grace (its first two updates, fresh or restored
// from a saved game) drops health changes unhandled. What hurts an object at
// most once per wait (once a second, once per talent instance, only its
// first toucher) must not spend that wait on a dropped blow: the blow counts
// once the grace is over.
#include "Talents/tests/EffectTestWorld.h"

#include "AI/AIBase.h"
#include "Level/ClientFX.h"
#include "Talents/EnvEffect.h"
#include "World/DamageModel.h"
#include "World/DamageObject.h"
#include "World/VolumeBrush.h"

#include <gtest/gtest.h>

#include <functional>

using namespace effect_test;

namespace {

constexpr char kFloor[] = "box -3000 -100 -3000 3000 0 3000\n";
constexpr float kHealth = 100.0f;
constexpr float kBlow = -20.0f;

class DamageGraceTest : public EffectWorld {
protected:
    // A character at full health (100) past its first updates.
    CAIBase* SpawnCharacter(const char* sName, Vector vPos)
    {
        CObjectCreateRecord rec = VisibleRecord(sName, vPos);
        CopyRecordText(rec.m_sFilename, "models/actor.abc");
        BaseClass* p = SpawnFrom("CAIBase", &rec);
        CAIBase* pAI = p ? CAIBase::FromHandle(p->m_hObject) : nullptr;
        if (!pAI)
            return nullptr;
        pAI->m_nDamageGrace = 0;
        pAI->GetDamage().SetMaxHealth(kHealth);
        pAI->GetDamage().SetHealth(kHealth, 0, false);
        return pAI;
    }
    // An object of the class made at run time (no level properties).
    template <class T>
    T* SpawnPlain(const char* sClass, Vector vPos)
    {
        CObjectCreateRecord rec = VisibleRecord(sClass, vPos);
        BaseClass* p = SpawnFrom(sClass, &rec);
        return p ? dynamic_cast<T*>(static_cast<CQelBase*>(p)) : nullptr;
    }
    // A maker of an object of the class at vPos, set up by set -> its
    // handle (0 when it could not be made).
    template <class T>
    std::function<ObjHandle()> Made(const char* sClass, Vector vPos, std::function<void(T&)> set)
    {
        return [this, sClass, vPos, set] {
            T* p = SpawnPlain<T>(sClass, vPos);
            if (!p)
                return ObjHandle{0};
            set(*p);
            return p->m_hObject;
        };
    }
    void Touch(ObjHandle hObject, ObjHandle hToucher)
    {
        m_Engine.SendEngineMessage(hObject, ENGMSG_TOUCHNOTIFY, EngineHandleToData(hToucher), 0.0f);
    }
    void Contact(ObjHandle hObject, ObjHandle hInside)
    {
        CContainerContact contact{};
        contact.m_hObject = hInside;
        m_Engine.SendEngineMessage(hObject, ENGMSG_CONTAINEREFFECT, &contact, 0.0f);
    }
};

TEST_F(DamageGraceTest, ABlowDroppedInTheGraceStartsNoWait)
{
    StartWorld(kFloor);
    const Vector vAt{0, 10, 0};
    struct Case {
        const char* sWhat;
        std::function<ObjHandle()> make;  // the hurting object -> its handle
        bool bTouch;                      // hurts on touch, else on container contact
    } cases[] = {
        {"a death world model with a damage",
         Made<CDeathWorldModel>("CDeathWorldModel", vAt,
                                [](CDeathWorldModel& o) { o.m_fDamage = kBlow; }),
         true},
        {"a damage volume",
         Made<CDamageVolumeBrush>("CDamageVolumeBrush", vAt,
                                  [](CDamageVolumeBrush& o) {
                                      o.m_fDamagePerRate = kBlow;
                                      o.m_fRate = 1.0f;
                                  }),
         false},
        {"a damaging client effect",
         Made<CClientFX>("CClientFX", vAt,
                         [](CClientFX& o) {
                             o.m_bOn = 1;
                             o.m_bDamageActive = 1;
                             o.m_fDamage = kBlow;
                         }),
         false},
        {"a draining environmental area",
         Made<CEnvEffect>("CEnvEffect", vAt,
                          [](CEnvEffect& o) {
                              o.m_nAttribute = ENVATTR_HEALTH;
                              o.m_fRateOfEffect = kBlow;
                              for (uint8_t& b : o.m_CellBits)
                                  b = 0xFF;
                          }),
         false},
        {"a damage object (the first toucher only)",
         Made<CDamageObject>("CDamageObject", vAt,
                             [](CDamageObject& o) { o.Setup(nullptr, kBlow); }),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sWhat);
        CAIBase* pAI = SpawnCharacter("Restored", vAt);
        ASSERT_NE(pAI, nullptr);
        const ObjHandle hAI = pAI->m_hObject;
        const ObjHandle hFrom = c.make();
        ASSERT_NE(hFrom, 0u);
        const auto blow = [&] {
            InModule([&] { c.bTouch ? Touch(hFrom, hAI) : Contact(hFrom, hAI); });
            return pAI->GetDamage().GetHealth();
        };
        pAI->m_nDamageGrace = 2;
        EXPECT_FLOAT_EQ(blow(), kHealth) << "dropped in the grace";
        pAI->m_nDamageGrace = 0;
        EXPECT_FLOAT_EQ(blow(), kHealth + kBlow) << "counts once the grace is over";
        EXPECT_FLOAT_EQ(blow(), kHealth + kBlow) << "and starts the wait";
        m_Engine.DeleteObject(hFrom);
        m_Engine.DeleteObject(hAI);
        m_Engine.RunFrame();
    }
}

}  // namespace

namespace {

// A talent's one-shot damage hurts each object once per instance: a
// character that dropped the first application in its grace is not counted
// as hurt, so the next application counts (and the one after it does not).
TEST_F(DamageGraceTest, ATalentsOneShotDamageDroppedInTheGraceCountsLater)
{
    StartWorld(kFloor);
    RecActor* pCaster = SpawnRec("Caster", {0, 10, 0});
    CAIBase* pAI = SpawnCharacter("Restored", {60, 10, 0});
    ASSERT_TRUE(pCaster && pAI);
    // Three applications in one phase: at its start, 1 s and 2 s later.
    const auto hurt = [](int nAmount, float fStart) {
        return Effect("ALTER_ATTRIBUTES", "Attribute=HEALTH\nAmount=" + std::to_string(nAmount) +
                                              "\nAffectee=SPHERE\nFloat=150.0\ntmStart=" +
                                              std::to_string(fStart) + "\n");
    };
    AddTalents(Talent(
        "TiGraceNova", "SPELL_TYPE=SELF\nSUBTYPE=NONE\nMODIFIER=NONE\n",
        {{0.0f, ""}, {10.0f, hurt(-20, 0.0f) + hurt(-7, 1.0f) + hurt(-3, 2.0f)}, {0.25f, ""}}));
    pAI->m_nDamageGrace = 1000;  // held through the first application
    const ObjHandle h = Cast("TiGraceNova", pCaster->m_hObject, 0);
    ASSERT_NE(h, 0u);
    m_Engine.RunFrames(2);
    EXPECT_FLOAT_EQ(pAI->GetDamage().GetHealth(), kHealth) << "dropped in the grace";
    pAI->m_nDamageGrace = 0;
    m_Engine.RunFrames(10);
    ASSERT_NE(Inst(h), nullptr) << "the phase still runs";
    EXPECT_FLOAT_EQ(pAI->GetDamage().GetHealth(), kHealth - 7.0f) << "the next one counts, once";
}

}  // namespace
