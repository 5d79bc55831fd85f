#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "main/core/look/ClosureButton.h"
#include "main/onboarding/PasteboardImage.h"
#include "platform/Pasteboard.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Picture.h"
#include "platform/ui/StackView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

namespace cv {

class InsetView;

// The feedback form's screenshot well. It takes a picture by drag and drop, from the clipboard
// or from an open panel, shows its thumbnail and pixel size, and reports every change through
// `onChange`; it does not keep the picture. Empty, it is just the "Add a Screenshot…" button
// and a note. A picture is decoded on a queue: the well shows it when the decode is done, and a
// picture that cannot be used goes to `onRefused` with nothing changed.
class ScreenshotDrop : public mac::View {
  public:
    // A well in its initial look; its buttons hold it weakly, so it is always made shared.
    static std::shared_ptr<ScreenshotDrop> make();

    std::function<void(const std::optional<mac::Picture>&)> onChange;

    // Told why a picture was not taken; the well stays as it was.
    std::function<void(PasteboardImage::Refusal)> onRefused;

    // Shows `image` (or the empty state) and tells `onChange`. A picture still being decoded
    // is then dropped: the newer choice wins.
    void update(const std::optional<mac::Picture>& image);
    // Decodes the picture at `source` off the main thread, then shows it; what paste, drop and
    // the open panel run.
    void take(PasteboardImage::Source source);
    // Whether a picture is being decoded.
    bool isDecoding() const { return decoding_; }
    bool hasPicture() const { return hasPicture_; }

    // Drag and drop: a copy is offered when the dragging pasteboard holds a picture; a drop
    // attaches it and answers whether it did.
    bool draggingEntered(const mac::Pasteboard& dragging) const;
    bool performDragOperation(const mac::Pasteboard& dragging);
    // The pasteboard types a drop may carry: file URLs, PNG and TIFF.
    static const std::vector<std::string>& draggedTypes();

    mac::ImageView& icon() { return *icon_; }
    mac::TextField& title() { return *title_; }
    mac::TextField& subtitle() { return *subtitle_; }
    ClosureButton& pasteButton() { return *paste_; }
    ClosureButton& chooseButton() { return *choose_; }
    ClosureButton& removeButton() { return *remove_; }
    ClosureButton& addButton() { return *addButton_; }
    mac::TextField& addNote() { return *addNote_; }
    const mac::ShapeLayer& dashes() const { return *dashes_; }

    mac::Size fittingSize() const override;
    double heightForWidth(double width) const override;
    void layout() override;
    void viewDidChangeEffectiveAppearance() override;
    std::string className() const override { return "ScreenshotDrop"; }

  private:
    void build();
    void choose();
    void paintBackground();

    // Pushes the buttons right beside the picture; hidden with it, so that "Add a Screenshot…"

    // starts on the row's edge.

    std::shared_ptr<mac::View> spacer_;

    std::shared_ptr<mac::ImageView> icon_;
    std::shared_ptr<mac::TextField> title_;
    std::shared_ptr<mac::TextField> subtitle_;
    std::shared_ptr<ClosureButton> paste_;
    std::shared_ptr<ClosureButton> choose_;
    std::shared_ptr<ClosureButton> remove_;
    std::shared_ptr<mac::ShapeLayer> dashes_;
    std::shared_ptr<ClosureButton> addButton_;
    std::shared_ptr<mac::TextField> addNote_;
    std::shared_ptr<mac::StackView> textColumn_;
    std::shared_ptr<InsetView> row_;
    bool hasPicture_ = false;
    bool decoding_ = false;
    // Counts the choices made; a decode shows its picture only if no choice came after it.
    uint64_t choice_ = 0;
};

}  // namespace cv
