// The scripted client against a small server side of the handshake.
#include "TestClasses.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

using namespace enginetest;

namespace {

std::vector<std::string> s_server;  // what the pretend server received
std::string s_bigText;

void SendJoin(ClientHandle c, uint8_t step,
              const std::function<void(MessageHandle)>& fill = nullptr)
{
    const MessageHandle m = g_pEngine->BeginClientMessage(c, engine::kSmsgJoin);
    g_pEngine->WriteByte(m, step);
    if (fill)
        fill(m);
    g_pEngine->FinishMessage(m);
}

// A payload sent in zlib chunks (SMSG_LARGE_CHUNK).
void SendLarge(ClientHandle c, uint8_t id, const std::vector<uint8_t>& plain)
{
    uLongf size = compressBound(static_cast<uLong>(plain.size()));
    std::vector<uint8_t> packed(size);
    compress2(packed.data(), &size, plain.data(), static_cast<uLong>(plain.size()),
              Z_DEFAULT_COMPRESSION);
    packed.resize(size);
    for (size_t at = 0; at < packed.size(); at += 640) {
        const MessageHandle m = g_pEngine->BeginClientMessage(c, engine::kSmsgLargeChunk);
        if (at == 0) {
            g_pEngine->WriteDWord(m, static_cast<uint32_t>(packed.size() + 5));
            g_pEngine->WriteDWord(m, static_cast<uint32_t>(plain.size()));
            g_pEngine->WriteByte(m, id);
        }
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(640, packed.size() - at));
        g_pEngine->WriteDWord(m, n);
        g_pEngine->WriteData(m, packed.data() + at, n);
        g_pEngine->FinishMessage(m);
    }
}

std::vector<uint8_t> Inflate(MessageHandle m, uint32_t* pId)
{
    const uint32_t total = g_pEngine->ReadDWord(m), plain = g_pEngine->ReadDWord(m);
    *pId = g_pEngine->ReadByte(m);
    std::vector<uint8_t> packed(g_pEngine->ReadDWord(m));
    g_pEngine->ReadData(m, packed.data(), static_cast<uint32_t>(packed.size()));
    if (packed.size() + 5 != total)
        return {};  // the test's payloads fit one chunk once packed
    std::vector<uint8_t> out(plain);
    uLongf n = plain;
    uncompress(out.data(), &n, packed.data(), static_cast<uLong>(packed.size()));
    return out;
}

TEST(ScriptedClient, WalksTheHandshakeWithTheShell)
{
    ResetLog();
    s_server.clear();
    s_bigText = std::string(3000, 'T');
    engine::Engine eng;
    RegisterAll(eng);
    FakeShell shell;
    shell.m_Hooks.m_pfnOnAddClient = [](CServerShellZr*, ClientHandle c) {
        SendJoin(c, 0);
        const MessageHandle m = g_pEngine->BeginClientMessage(c, engine::kSmsgServerVersion);
        g_pEngine->WriteString(m, "v1.0.199 RC25");
        g_pEngine->FinishMessage(m);
    };
    shell.m_Hooks.m_pfnOnClientEnterWorld = [](CServerShellZr*, ClientHandle c, void*,
                                               uint32_t) -> BaseClass* {
        s_server.push_back("enter");
        SendJoin(c, 1);
        return nullptr;
    };
    shell.m_Hooks.m_pfnOnClientMessage = [](CServerShellZr*, ClientHandle c, uint8_t id,
                                            MessageHandle m) {
        if (id == engine::kCmsgStartWorld) {
            char world[64];
            g_pEngine->ReadString(m, world, sizeof(world));
            s_server.push_back(std::string("start ") + world);
            g_pEngine->LoadLevel(world, 1);  // no such file: use the text below
            static_cast<engine::Engine*>(g_pEngine)->LoadWorldText(world, "object Probe\nend\n");
            g_pEngine->StartLevel();
            return;
        }
        std::vector<uint8_t> large;
        if (id == engine::kCmsgLargeChunk) {
            uint32_t carried = 0;
            large = Inflate(m, &carried);
            s_server.push_back("large " + std::to_string(carried) + " " +
                               std::to_string(large.size()));
            if (large.empty() || large[0] != 3)
                return;
            // An UPLOAD: then the rules.
            SendJoin(c, 9, [](MessageHandle j) {
                g_pEngine->WriteWord(j, 5);
                g_pEngine->WriteDWord(j, 100);
                g_pEngine->WriteDWord(j, 50);
            });
            return;
        }
        const uint8_t req = g_pEngine->ReadByte(m);
        s_server.push_back("req " + std::to_string(req));
        switch (req) {
        case 0: {  // HELLO: version, address, level check
            char version[32];
            g_pEngine->ReadString(m, version, sizeof(version));
            s_server.push_back(version);
            SendJoin(c, 6);
            break;
        }
        case 1: {  // TALENTS: a large talent definition comes back
            g_pEngine->ReadWord(m);
            char name[32];
            g_pEngine->ReadString(m, name, sizeof(name));
            s_server.push_back(std::string("knows ") + name);
            MessageHandle body = 0;
            g_pEngine->Utility()->NewMessage(&body, 8192);
            g_pEngine->WriteByte(body, 8);
            g_pEngine->WriteWord(body, 3);
            g_pEngine->WriteDWord(body, static_cast<uint32_t>(s_bigText.size()));
            g_pEngine->WriteData(body, s_bigText.data(), static_cast<uint32_t>(s_bigText.size()));
            std::vector<uint8_t> plain(g_pEngine->GetMessageLength(body));
            g_pEngine->ResetReadPos(body);
            g_pEngine->ReadData(body, plain.data(), static_cast<uint32_t>(plain.size()));
            g_pEngine->ReleaseMessage(body);
            SendLarge(c, engine::kSmsgJoin, plain);
            SendJoin(c, 7, [](MessageHandle j) { g_pEngine->WriteString(j, "Fire"); });
            break;
        }
        case 4:  // SETUP: the string list
            SendJoin(c, 2, [](MessageHandle j) {
                g_pEngine->WriteWord(j, 2);
                g_pEngine->WriteData(j, "hello\0a\0\0\0", 10);  // C strings, then zero bytes
            });
            break;
        case 5: SendJoin(c, 3); break;  // FINISH: ready
        default: break;
        }
    };
    eng.SetShell(shell.AsShell());

    engine::ScriptedClientConfig cfg;
    cfg.m_Known = {"Fire"};
    cfg.m_Uploads["Fire"] = std::string(2000, 'u');  // a large upload goes in chunks
    cfg.m_sStartWorld = "level1";
    const ClientHandle c = eng.AddScriptedClient(cfg);
    eng.RunFrames(3);
    const engine::ScriptedClientState* st = eng.GetScriptedClient(c);
    ASSERT_NE(st, nullptr);
    EXPECT_TRUE(st->m_bReady);
    EXPECT_TRUE(st->m_Problems.empty());
    EXPECT_EQ(st->m_sServerVersion, "v1.0.199 RC25");
    EXPECT_EQ(st->m_Steps, (std::vector<uint8_t>{0, 1, 6, 8, 7, 9, 2, 3}));
    ASSERT_EQ(st->m_TalentDefs.size(), 1u);
    EXPECT_EQ(st->m_TalentDefs[0].first, 3);
    EXPECT_EQ(st->m_TalentDefs[0].second, s_bigText);
    EXPECT_EQ(st->m_dwRulesHealth, 100u);
    EXPECT_EQ(st->m_StringList, (std::vector<std::string>{"hello", "a"}));
    EXPECT_EQ(s_server,
              (std::vector<std::string>{"start level1", "enter", "req 0", "v1.0.199 RC25", "req 1",
                                        "knows Fire", "req 2", "large 22 2005", "req 4", "req 5"}));
    eng.SetShell(nullptr);
    eng.EndWorld();
    ResetLog();
}

}  // namespace
