#include "Framework/TriggerMsgs.h"

#include "Framework/BaseClass.h"
#include "Framework/CommandMgr.h"
#include "Module/EngineInterface.h"
#include "Framework/ObjectMsgs.h"

#include <cstring>
#include <runtime/PlainText.h>
#include <vector>

namespace {

const char* NameOf(ObjHandle hObject)
{
    const char* sName = hObject ? g_pEngine->GetNameOf(hObject) : "";
    return sName ? sName : "";
}

// The trace line of one delivery or removal, when "ShowTriggers" asks for
// it and "FilterTriggerMsgs" does not suppress the text.
void TraceTrigger(ObjHandle hSender, ObjHandle hTarget, const char* sText)
{
    ConVarHandle hShow = g_pEngine->FindConsoleVar("ShowTriggers");
    if (!hShow || g_pEngine->ConsoleVarFloat(hShow) == 0.0f)
        return;
    ConVarHandle hFilter = g_pEngine->FindConsoleVar("FilterTriggerMsgs");
    const char* sFilter = hFilter ? g_pEngine->ConsoleVarText(hFilter) : "";
    if (sFilter && *sFilter && (!sText || std::strstr(sFilter, sText)))
        return;
    CCommandMgr::ConsoleLine("[Trigger] From '%s', to '%s', msg '%s'", NameOf(hSender),
                             NameOf(hTarget), sText ? sText : "");
}

bool IsRemoveText(const char* sText)
{
    return sText && crt::CompareNoCase(sText, "REMOVE") == 0;
}

// Removes the object (with the trace) or sends it the text.
void RemoveOrSend(BaseClass* pSender, ObjHandle hObject, const char* sText, bool bRemove)
{
    if (bRemove) {
        TraceTrigger(pSender ? pSender->m_hObject : 0, hObject, sText);
        g_pEngine->DeleteObject(hObject);
    } else {
        SendTriggerText(pSender, hObject, sText);
    }
}

}  // namespace

int SendTriggerText(BaseClass* pSender, ObjHandle hTarget, const char* sText)
{
    if (!g_pEngine)
        return 0;
    if (CCommandMgr::IsValidCmd(sText))
        return CCommandMgr::ProcessCmd(pSender, sText, -1) ? 1 : 0;

    if (!pSender)
        pSender = g_pEngine->ObjectOf(hTarget);
    ObjHandle hSender = pSender ? pSender->m_hObject : 0;
    MessageHandle hMessage = g_pEngine->BeginObjectMessage(hSender, hTarget, OBJMSG_TRIGGER);
    if (!hMessage)
        return 0;

    TraceTrigger(hSender, hTarget, sText);
    g_pEngine->WriteString(hMessage, sText ? sText : "");
    g_pEngine->FinishMessage(hMessage);
    return 1;
}

int SendTriggerTextByName(BaseClass* pSender, const char* sName, const char* sText)
{
    if (!g_pEngine)
        return 0;
    if (CCommandMgr::IsValidCmd(sText))
        return CCommandMgr::ProcessCmd(pSender, sText, -1) ? 1 : 0;

    if (!sName)
        return 0;
    if (!*sName)
        return pSender ? SendTriggerText(pSender, pSender->m_hObject, sText) : 0;
    if (sName[0] == '/')
        return SendTriggerTextToClass(pSender, g_pEngine->FindClass(sName + 1), sText);

    bool bRemove = IsRemoveText(sText);
    ObjListHandle hList = g_pEngine->ListObjectsNamed(sName);
    if (!hList)
        return 0;
    uint32_t nObjects = g_pEngine->GetObjectListCount(hList);
    for (uint32_t i = 0; i < nObjects; ++i)
        RemoveOrSend(pSender, g_pEngine->GetObjectListItem(hList, i), sText, bRemove);
    g_pEngine->FreeObjectList(hList);
    return nObjects > 0 ? 1 : 0;
}

int SendTriggerTextToClass(BaseClass* pSender, ClassHandle hClass, const char* sText)
{
    if (!g_pEngine || !hClass)
        return 0;
    bool bRemove = IsRemoveText(sText);

    // Collect first: objects made or removed by the messages must not
    // disturb the walk.
    std::vector<ObjHandle> objects;
    for (ObjHandle hObject = g_pEngine->NextActiveObject(0); hObject;
         hObject = g_pEngine->NextActiveObject(hObject)) {
        if (g_pEngine->ClassDerivesFrom(g_pEngine->GetClassOf(hObject), hClass))
            objects.push_back(hObject);
    }
    for (ObjHandle hObject : objects)
        RemoveOrSend(pSender, hObject, sText, bRemove);
    return objects.empty() ? 0 : 1;
}
