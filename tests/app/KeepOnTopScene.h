#pragma once

#include <fstream>
#include <string>

#include "platform/DispatchQueue.h"
#include "platform/sim/apps/TextEdit.h"
#include "tests/app/AppScene.h"

namespace cv::test {

// Corvalen launched with keep on top switched on, and a Notes application to open windows in.
class KeepOnTopScene : public AppScene {
  protected:
    void SetUp() override {
        AppScene::SetUp();
        launch();
        setOn(Fix::keepOnTop, true);
        notes = &scene->launch("com.example.Notes", "Notes");
    }

    // A window of `app` at `frame`, with `app` brought to the front.
    uint32_t open(mac::sim::SimApp& app, const std::string& title, mac::Rect frame) {
        uint32_t n = scene->openWindow(app, title, frame);
        scene->desktop().activate(app.pid());
        scene->settle();
        return n;
    }

    // Lets the capture streams deliver.
    void letPicturesCome(double seconds = 0.6) {
        for (int i = 0; i < 4; ++i) {
            mac::DispatchQueue::global().sync();
            scene->wait(seconds / 4);
        }
    }

    // A TextEdit document of 400 lines, long enough to scroll, at `frame` and in front; its
    // window number, or 0 when it did not open.
    uint32_t longDocument(mac::Rect frame) {
        const auto file = home->home().documents() / "long.txt";
        {
            std::ofstream out(file);
            for (int i = 0; i < 400; ++i)
                out << "line " << i << "\n";
        }
        auto& editor = scene->launch<mac::sim::TextEdit>();
        if (!editor.openDocument(file.string()))
            return 0;
        scene->settle();
        const uint32_t doc = editor.windows().front();
        scene->windows().setFrame(doc, frame);
        scene->desktop().activate(editor.pid());
        scene->settle();
        return doc;
    }

    mac::sim::GenericApp* notes = nullptr;
};

}  // namespace cv::test
