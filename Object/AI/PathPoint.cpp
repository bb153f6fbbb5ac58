#include "AI/PathPoint.h"

#include "Framework/SettingReads.h"
#include "Module/ClassRegistry.h"
#include "Module/EngineInterface.h"
#include "ObjectBank.h"

#include <cstdio>
#include <new>

constinit CPathPointList s_PathPoints;

BEGIN_PROPERTIES(CPathPoint)
PropGroup("PointFlags", PROPFLAG_GROUP1), PropBool("Locked", false, PROPFLAG_GROUP1),
    PropBool("Cover", false, PROPFLAG_GROUP1), PropBool("Strategic", false, PROPFLAG_GROUP1),
    PropBool("Exit", false, PROPFLAG_GROUP1), PropBool("Dangerous", false, PROPFLAG_GROUP1),
    PropVector("Dims", 16.0f, 16.0f, 16.0f, PROPFLAG_DIMS), PropBool("AutoLink", false),
    PropVector("AutoLinkDims", 0.0f, 0.0f, 0.0f, PROPFLAG_DIMS),
    PropString("Connection1", "", PROPFLAG_OBJECTLINK), PropReal("CostFactor1", 1.0f),
    PropString("Connection2", "", PROPFLAG_OBJECTLINK), PropReal("CostFactor2", 1.0f),
    PropString("Connection3", "", PROPFLAG_OBJECTLINK), PropReal("CostFactor3", 1.0f),
    PropString("Connection4", "", PROPFLAG_OBJECTLINK), PropReal("CostFactor4", 1.0f),
    PropString("Connection5", "", PROPFLAG_OBJECTLINK), PropReal("CostFactor5", 1.0f),
    PropString("Connection6", "", PROPFLAG_OBJECTLINK), PropReal("CostFactor6", 1.0f),
    PropString("Connection7", "", PROPFLAG_OBJECTLINK), PropReal("CostFactor7", 1.0f),
    PropString("Connection8", "", PROPFLAG_OBJECTLINK), PropReal("CostFactor8", 1.0f),
    PropBool("AIKey", false), PropString("TriggerTarget", ""), PropString("TriggerMessage", ""),
    END_PROPERTIES REGISTER_CLASS(CPathPoint, CQelBase, CLASSFLAG_BIT3, nullptr, nullptr)

        CPathPoint::CPathPoint()
    : CQelBase(OBJTYPE_PLAIN),
      m_nNodeIndex(0xFFFF),
      m_bAIKey(0),
      m_nFlags(0),
      m_vDims{16.0f, 16.0f, 16.0f},
      m_vAutoLinkDims{0.0f, 0.0f, 0.0f},
      m_Connections{},
      m_nConnections(0),
      m_Link{nullptr, nullptr, this}
{
    s_PathPoints.m_Sentinel.InsertBefore(&m_Link);
    ++s_PathPoints.m_nCount;
}

CPathPoint::~CPathPoint()
{
    for (int i = 0; i < m_nConnections; ++i) {
        m_Connections[i]->~CPathConnection();
        PoolFree(m_Connections[i], sizeof(CPathConnection));
        m_Connections[i] = nullptr;
    }
    m_nConnections = 0;
    if (m_Link.IsLinked()) {
        m_Link.Unlink();
        --s_PathPoints.m_nCount;
    }
}

bool CPathPoint::AddConnection(const char* sName, float fCostFactor)
{
    if (m_nConnections >= kMaxConnections)
        return false;
    void* pMemory = PoolAlloc(sizeof(CPathConnection));
    if (pMemory == nullptr)
        return false;
    auto* pConnection = ::new (pMemory) CPathConnection{CString(sName), fCostFactor};
    m_Connections[m_nConnections++] = pConnection;
    return true;
}

namespace {

// The string of a property value, terminated within its buffer.
const char* StringOf(CPropValue& value)
{
    value.m_sString[CPropValue::kStringSize - 1] = 0;
    return value.m_sString;
}

}  // namespace

void CPathPoint::ReadProperties()
{
    CPropValue value{};
    static const struct {
        const char* sName;
        uint16_t nFlag;
    } kFlagProps[] = {
        {"Locked", PATHFLAG_LOCKED},       {"Exit", PATHFLAG_EXIT},
        {"Strategic", PATHFLAG_STRATEGIC}, {"Cover", PATHFLAG_COVER},
        {"Dangerous", PATHFLAG_DANGEROUS},
    };
    for (const auto& f : kFlagProps) {
        if (g_pEngine->ReadPropAny(f.sName, &value) == 0 && value.m_bBool)
            m_nFlags |= f.nFlag;
    }
    if (g_pEngine->ReadPropAny("Dims", &value) == 0)
        m_vDims = LengthsOr(value.m_vVector, m_vDims);
    if (g_pEngine->ReadPropAny("AutoLink", &value) == 0 && value.m_bBool)
        m_nFlags |= PATHFLAG_AUTOLINK;
    if (g_pEngine->ReadPropAny("AutoLinkDims", &value) == 0)
        m_vAutoLinkDims = LengthsOr(value.m_vVector, m_vAutoLinkDims);

    for (int n = 1; n <= kMaxConnections; ++n) {
        char sKey[32];
        std::snprintf(sKey, sizeof(sKey), "Connection%d", n);
        if (g_pEngine->ReadPropAny(sKey, &value) != 0 || StringOf(value)[0] == 0)
            continue;
        const CString sName(StringOf(value));
        float fFactor = 1.0f;
        std::snprintf(sKey, sizeof(sKey), "CostFactor%d", n);
        if (g_pEngine->ReadPropAny(sKey, &value) == 0)
            fFactor = value.m_fReal;
        AddConnection(sName, fFactor);
    }

    if (g_pEngine->ReadPropAny("TriggerTarget", &value) == 0)
        m_sTriggerTarget = StringOf(value);
    if (g_pEngine->ReadPropAny("TriggerMessage", &value) == 0)
        m_sTriggerMessage = StringOf(value);
    if (g_pEngine->ReadPropAny("AIKey", &value) == 0)
        m_bAIKey = value.m_bBool ? 1 : 0;
}

uint32_t CPathPoint::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    // Created from the world file (1) or a property string (2): the value
    // truncated to an integer is 1 or 2.
    if (msgId == ENGMSG_PRECREATE && g_pEngine != nullptr && fData >= 1.0f && fData < 3.0f)
        ReadProperties();
    return CQelBase::OnEngineMessage(msgId, pData, fData);
}
