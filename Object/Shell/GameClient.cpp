#include "Shell/GameClient.h"

#include "Shell/Connection.h"
#include "Framework/AITimer.h"
#include "Module/EngineInterface.h"
#include "Player/Player.h"
#include "Shell/ServerShell.h"
#include "Talents/SpellDefs.h"

#include <ButeMgr.h>
#include <ObjectBank.h>

#include <algorithm>
#include <new>
#include <string>

CGameClientList s_GameClients;

namespace {

// The record pool grows by this many records at a time.
constexpr uint32_t kClientBlockSize = 8;

ObjectBank<CGameClient>& ClientBank()
{
    static ObjectBank<CGameClient> s_Bank(kClientBlockSize);
    return s_Bank;
}

bool DeckHas(const std::vector<CString>& deck, const char* sName)
{
    return std::find(deck.begin(), deck.end(), sName) != deck.end();
}

void CacheTalent(const char* sName, int nCache)
{
    CSpellDef* pDef = FindSpellDef(sName);
    if (pDef != nullptr && g_pServerShell != nullptr)
        g_pServerShell->CacheSpellDef(pDef, nCache);
}

}  // namespace

CGameClient::CGameClient()
    : m_GivenTalents(10),
      m_hClient(0),
      m_hPlayer(0),
      m_pConnection(nullptr),
      m_nCharacter(0),
      m_nSkin(0),
      m_nAddress(0),
      m_pListNode(nullptr)
{
    if (s_GameClients.AddTail(this))
        m_pListNode = s_GameClients.Last();
}

CGameClient::~CGameClient()
{
    Reset();
    if (m_pListNode != nullptr)
        s_GameClients.Remove(m_pListNode);
    m_pListNode = nullptr;
}

CGameClient* CGameClient::Create()
{
    return ClientBank().Alloc();
}

void CGameClient::Destroy(CGameClient* pClient)
{
    ClientBank().Free(pClient);
}

void CGameClient::DestroyAll()
{
    while (!s_GameClients.IsEmpty())
        Destroy(s_GameClients.First()->m_Value);
}

CGameClient* CGameClient::FindByHandle(ClientHandle hClient)
{
    for (CGameClientList::Node* p = s_GameClients.First(); p != nullptr; p = p->m_pNext) {
        if (p->m_Value->m_hClient == hClient)
            return p->m_Value;
    }
    return nullptr;
}

void CGameClient::Reset()
{
    // A player that outlives its record must not reach it afterwards.
    ForgetClientRecord(this);
    m_hClient = 0;
    m_hPlayer = 0;
    m_nAddress = 0;
    delete m_pConnection;
    m_pConnection = nullptr;
    m_Chunks.Reset();
    m_ChatRate = CChatRate();
    m_InflateBudget = FullInflateBudget();
    m_BudgetRefusals = crt::RateBucket(1, kLargeBudgetRefusals);
    m_bLargeLettingGo = false;
    m_GivenTalents.RemoveAll();
}

bool CGameClient::Bind(ClientHandle hClient)
{
    Reset();
    m_hClient = hClient;
    m_pConnection = new (std::nothrow) CConnection(this);
    return m_pConnection != nullptr && m_pConnection->Start();
}

void CGameClient::SetPlayer(BaseClass* pPlayer)
{
    m_hPlayer = pPlayer != nullptr ? pPlayer->m_hObject : 0;
}

BaseClass* CGameClient::GetPlayer() const
{
    if (m_hPlayer == 0 || g_pEngine == nullptr)
        return nullptr;
    return g_pEngine->ObjectOf(m_hPlayer);
}

void CGameClient::Update()
{
    if (m_pConnection == nullptr || GetPlayer() == nullptr)
        return;
    m_pConnection->Update();
    m_pConnection->UpdateState();
    m_pConnection->PostUpdate();
}

int CGameClient::OnEnterWorld()
{
    const bool bSingle = !IsMultiplayer();
    if (bSingle && g_pEngine != nullptr)
        g_pEngine->SetServerModeFlags(2);
    if (CPlayer* pPlayer = PlayerOfRecord(this))
        pPlayer->GiveDefaultItems();
    if (m_pConnection == nullptr)
        return 0;
    if (m_pConnection->State() == CONNSTATE_HELLO_SENT)
        return m_pConnection->Accept();

    m_pConnection->RestartTimers();
    if (m_pConnection->State() == CONNSTATE_IN_GAME) {
        if (bSingle)
            return m_pConnection->Accept();
        m_pConnection->SendDeckNames();
        return 1;
    }
    if (bSingle)
        return 0;
    m_pConnection->Resync();
    return 1;
}

void CGameClient::AddTalent(const char* sName)
{
    if (sName == nullptr || static_cast<int>(m_Deck.size()) >= kMaxDeck)
        return;
    CSpellDef* pDef = FindSpellDef(sName);
    // The deck holds each name once: the handshake adds the client's deck
    // names and then gives the player the same talents, and a name twice
    // would take a slot and come back twice from a saved game.
    if (pDef == nullptr || DeckHas(m_Deck, sName))
        return;
    m_Deck.emplace_back(sName);
    if (g_pServerShell != nullptr)
        g_pServerShell->CacheSpellDef(pDef, 1);
}

void CGameClient::SetDeck(const std::vector<CString>& names)
{
    // A deck holds at most kMaxDeck names; further names are ignored.
    std::vector<CString> deck(names.begin(),
                              names.begin() + std::min<size_t>(names.size(), kMaxDeck));
    // With new names the player's casting is delayed by "General"/
    // "NewTalentDelay" times their count.
    int nNew = 0;
    for (const CString& s : deck) {
        if (!DeckHas(m_Deck, s))
            ++nNew;
    }
    if (nNew > 0) {
        if (CPlayer* pPlayer = PlayerOfRecord(this))
            pPlayer->AddCastDelay(g_ServerButes.GetFloat("General", "NewTalentDelay", 1.0f) *
                                  static_cast<float>(nNew));
    }
    for (const CString& s : deck) {
        if (!DeckHas(m_Deck, s))
            CacheTalent(s, 1);
    }
    for (const CString& s : m_Deck) {
        if (!DeckHas(deck, s))
            CacheTalent(s, 0);
    }
    m_Deck = std::move(deck);
}

bool CGameClient::TakesLargeMessage(uint8_t nCarried, uint32_t nPlain)
{
    if (m_bLargeLettingGo || g_pServerShell == nullptr || g_pEngine == nullptr)
        return false;
    if (nPlain > g_pServerShell->LargeMessageRoom(m_hClient, nCarried)) {
        // A save the client may not make is answered as a plain one is.
        if (nCarried == CMSG_SAVE_GAME && m_pConnection != nullptr &&
            m_pConnection->JoinFinished() && g_pServerShell->RefusesFrom(m_hClient, nCarried))
            g_pServerShell->RefuseClientMsg(nCarried, m_hClient, 0);
        return false;
    }
    const uint32_t dwNow = AITimerSystemTick();
    if (m_InflateBudget.TakeMany(dwNow, nPlain))
        return true;
    if (nCarried == CMSG_SAVE_GAME) {
        const std::string sWhy = "the saved game's data of " + std::to_string(nPlain) +
                                 " bytes passes what client " +
                                 std::to_string(g_pEngine->GetClientNumber(m_hClient)) +
                                 "'s large messages may inflate to now (" +
                                 std::to_string(kLargeInflatedBytesPerSecond) + " bytes a second)";
        g_pServerShell->FailSave(sWhy.c_str());
    }
    if (!m_BudgetRefusals.Take(dwNow)) {
        m_bLargeLettingGo = true;
        g_pEngine->ConsolePrintf("Client %u disconnected: its large messages keep passing %u "
                                 "inflated bytes a second",
                                 g_pEngine->GetClientNumber(m_hClient),
                                 kLargeInflatedBytesPerSecond);
        g_pEngine->DisconnectClient(m_hClient);
    }
    return false;
}

uint32_t CGameClient::OnLargeMessageChunk(MessageHandle hRead)
{
    if (g_pEngine == nullptr)
        return 0;
    uint8_t nId = 0;
    LargePlain plain;
    const LargeChunkResult result =
        ReadLargeChunk(g_pEngine, hRead, &m_Chunks, &nId, &plain,
                       [this](uint8_t nCarried, uint32_t nPlain) {
                           return TakesLargeMessage(nCarried, nPlain);
                       });
    if (result == LargeChunkResult::Held)
        return m_Chunks.m_nChunkReceived;
    if (result == LargeChunkResult::TooLarge) {
        // A save the client may make but too large for a large message
        // gets its answer; it does not count against the client's budget.
        if (nId == CMSG_SAVE_GAME && !m_bLargeLettingGo && g_pServerShell != nullptr &&
            g_pServerShell->LargeMessageRoom(m_hClient, CMSG_SAVE_GAME) > 0) {
            const std::string sWhy =
                "the saved game's data is larger than a large message may be (" +
                std::to_string(kLargeMaxPlain) + " bytes, " +
                std::to_string(kLargeMaxTotal - kLargeHeaderBytes) + " compressed)";
            g_pServerShell->FailSave(sWhy.c_str());
        }
        return 0;
    }
    if (result == LargeChunkResult::Dropped)
        return 0;

    // Complete: the message is made and the plain bytes freed before the
    // shell sees it.
    MessageHandle hMsg = 0;
    const uint32_t nLength = plain.size();
    if (g_pEngine->Utility() == nullptr || g_pEngine->Utility()->NewMessage(&hMsg, nLength) != 0 ||
        hMsg == 0) {
        return 0;
    }
    const bool bWritten = g_pEngine->WriteData(hMsg, plain.data(), nLength) == 0;
    plain.clear();
    if (bWritten && g_pServerShell != nullptr) {
        g_pEngine->ResetReadPos(hMsg);
        g_pServerShell->OnClientMessage(m_hClient, nId, hMsg);
    }
    g_pEngine->ReleaseMessage(hMsg);
    return 0;
}
