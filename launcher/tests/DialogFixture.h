#pragma once
// The dialogs' tests: a scratch installation (LauncherFixture.h) with an open
// store, dialogs shown by a script that drives each model by its template's
// name, and an opener that records what it was asked to open.
#include "DialogModel.h"
#include "LauncherFixture.h"

#include <functional>
#include <map>

// Opens nothing; notes each target and answers as told.
class RecordingOpener : public COpener {
public:
    bool Open(const std::string& target) override
    {
        opened.push_back(target);
        return succeed;
    }
    std::vector<std::string> opened;
    bool succeed = true;
};

// Each showing opens the model, runs the next step its template's name has
// (if any) and, when the model is still open, closes it as Escape does.
class ScriptedRunner : public CDialogRunner {
public:
    using Step = std::function<void(CDialogModel&)>;
    int Run(CDialogModel& model, CDialogModel*) override
    {
        shown.push_back(model.Template().name);
        model.Open();
        auto& queue = steps[model.Template().name];
        if (!model.IsEnded() && !queue.empty()) {
            const Step step = queue.front();
            queue.pop_front();
            step(model);
        }
        if (!model.IsEnded())
            model.Close();
        return model.Result();
    }
    std::map<std::string, std::deque<Step>> steps;
    std::vector<std::string> shown;
};

class DialogTest : public LauncherTest {
protected:
    void SetUp() override
    {
        LauncherTest::SetUp();
        // The base answers DETAIL and MULTI from its own script; these tests
        // show the models.
        SetLauncherServices(&messages, &shift);
        SetDialogRunner(&runner);
        SetLauncherOpener(&opener);
        g_pRegistry = new CRegistryStore;
        ASSERT_TRUE(g_pRegistry->Open("Quarrion Rovuvuruvez", "Kesmir", "1.0", nullptr,
                                      (root / "config").string()));
    }
    void TearDown() override
    {
        SetDialogRunner(nullptr);
        SetLauncherOpener(nullptr);
        LauncherTest::TearDown();
    }

    // Message boxes answered from a script, the rest as the base does.
    class Messages : public ScriptedDialogs {
    public:
        int GameDialog() override { return CLauncherDialogs::GameDialog(); }
        int DetailDialog() override { return CLauncherDialogs::DetailDialog(); }
        int MultiDialog() override { return CLauncherDialogs::MultiDialog(); }
    };

    // The texts of the messages shown, in order.
    std::vector<std::string> MessageTexts() const
    {
        std::vector<std::string> texts;
        for (const auto& m : messages.messages)
            texts.push_back(m.text);
        return texts;
    }
    static std::string String(int id) { return LoadLauncherString(id); }

    Messages messages;
    ScriptedRunner runner;
    RecordingOpener opener;
};
