// What game objects ask of the game-wide services: the no-shell answers, and
// installed services replacing them until they are removed.
#include "Framework/GameServices.h"
#include "Framework/SoundsAndEffects.h"
#include "Module/tests/SourceLines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

namespace {

class FakeServices final : public IGameServices {
public:
    float GetMoveSpeedFactor() const override { return 2.5f; }
    float GetHealthCap() override { return 100.0f; }
    float GetKesmirCap() override { return 50.0f; }
    bool IsSinglePlayer() const override { return false; }
    uint32_t TakeNextClientFxId() override { return m_nNextFx++; }
    void WriteTableString(MessageHandle, const char*) override {}
    int FindUniqueString(const char*) const override { return 7; }
    int AddUniqueString(const char*) override { return 8; }
    ClientHandle FindClientOfPlayer(ObjHandle hPlayer) const override { return hPlayer + 1; }

    uint32_t m_nNextFx = 40;
};

TEST(GameServices, WithoutAShellObjectsGetTheNoShellAnswers)
{
    ASSERT_FALSE(HasGameServices());
    IGameServices& services = GameServices();
    EXPECT_FLOAT_EQ(services.GetMoveSpeedFactor(), 1.0f);
    EXPECT_TRUE(std::isinf(services.GetHealthCap()) && services.GetHealthCap() > 0.0f);
    EXPECT_TRUE(std::isinf(services.GetKesmirCap()) && services.GetKesmirCap() > 0.0f);
    EXPECT_TRUE(services.IsSinglePlayer());
    EXPECT_EQ(services.TakeNextClientFxId(), 0u);
    EXPECT_EQ(NextClientFxId(), 0u);
    EXPECT_EQ(services.FindUniqueString("a"), -1);
    EXPECT_EQ(services.AddUniqueString("a"), -1);
    EXPECT_EQ(services.FindClientOfPlayer(5), 0u);
    EXPECT_FALSE(services.DealsTalentDecks());
    EXPECT_FALSE(services.GetTalentRespawnOverride().has_value());
}

TEST(GameServices, InstalledServicesAnswerUntilTheyAreRemoved)
{
    FakeServices fake;
    FakeServices other;
    SetGameServices(&fake);
    EXPECT_TRUE(HasGameServices());
    EXPECT_EQ(&GameServices(), &fake);
    EXPECT_FLOAT_EQ(GameServices().GetMoveSpeedFactor(), 2.5f);
    EXPECT_FALSE(GameServices().IsSinglePlayer());
    EXPECT_TRUE(IsMultiplayer());
    // The effect senders take their ids from the installed counter.
    EXPECT_EQ(NextClientFxId(), 40u);
    EXPECT_EQ(NextClientFxId(), 41u);
    EXPECT_EQ(GameServices().FindClientOfPlayer(5), 6u);

    // Only the installed services can remove themselves.
    ClearGameServices(&other);
    EXPECT_EQ(&GameServices(), &fake);
    ClearGameServices(&fake);
    EXPECT_FALSE(HasGameServices());
    EXPECT_TRUE(GameServices().IsSinglePlayer());
    EXPECT_FALSE(IsMultiplayer());
}

// Whether a multiplayer game runs is written once, beside the services, for
// every folder to include: no source of the module defines a helper of its
// own for it.
TEST(GameServices, IsMultiplayerIsDefinedOnce)
{
    // A definition: the function's head alone on its line, or with its body.
    static const std::regex kDefinition(
        R"(^\s*(inline\s+)?(static\s+)?bool\s+\w*IsMultiplayer\s*\(\s*\)\s*(const\s*)?(\{.*)?$)");
    std::vector<std::string> definitions;
    const int nFiles = source_lines::ForEachLine(
        "", true, [&](const std::string& sPath, int nLine, const std::string& sLine) {
            if (sPath.find("/tests/") == std::string::npos && std::regex_match(sLine, kDefinition))
                definitions.push_back(sPath + ":" + std::to_string(nLine) + ": " + sLine);
        });
    ASSERT_GT(nFiles, 100);
    ASSERT_EQ(definitions.size(), 1u) << testing::PrintToString(definitions);
    EXPECT_EQ(definitions[0].rfind("Framework/GameServices.h:", 0), 0u) << definitions[0];
}

// Every source asks IsMultiplayer() (or its negation) whether a multiplayer
// game runs: the services' IsSinglePlayer() is called in IsMultiplayer()
// alone, under whatever name a wrapper would give it. Declarations and
// overrides of the query remain, and the shell asks its own answer.
TEST(GameServices, OnlyIsMultiplayerAsksForTheGameKind)
{
    static const std::regex kCall(R"(IsSinglePlayer\s*\(\s*\))");
    // A declaration or definition of the query: its type before the name.
    static const std::regex kDeclaration(R"(\bbool\s+(\w+::)?IsSinglePlayer\s*\(\s*\)\s*const\b)");
    // The shell's own sources call its virtual unqualified.
    static const std::regex kShellSelfCall(R"((^|[^.>:\w])IsSinglePlayer\s*\(\s*\))");
    std::vector<std::string> calls;
    source_lines::ForEachLine(
        "", true, [&](const std::string& sPath, int nLine, const std::string& sLine) {
            if (sPath.find("/tests/") != std::string::npos || !std::regex_search(sLine, kCall) ||
                std::regex_search(sLine, kDeclaration))
                return;
            if (sPath.rfind("Shell/ServerShell", 0) == 0 &&
                std::regex_search(sLine, kShellSelfCall) &&
                sLine.find(".IsSinglePlayer") == std::string::npos &&
                sLine.find(">IsSinglePlayer") == std::string::npos)
                return;
            calls.push_back(sPath + ":" + std::to_string(nLine) + ": " + sLine);
        });
    ASSERT_EQ(calls.size(), 1u) << testing::PrintToString(calls);
    EXPECT_EQ(calls[0].rfind("Framework/GameServices.h:", 0), 0u) << calls[0];
    EXPECT_NE(calls[0].find("return !GameServices().IsSinglePlayer();"), std::string::npos)
        << calls[0];
}

}  // namespace
