/*
 * Answers every question about a document kind from one constant table, using the kind's enum
 * value as the row index. Only availability looks beyond the table, asking the system on each call
 * which applications are present.
 */
#include "main/finder/NewItemKind.h"

#include "platform/UniformType.h"
#include "platform/Workspace.h"

namespace cv {

namespace {

struct Row {
    std::string_view raw, title, fileName, templateName, needsApp;
};

// Rows must stay in the order of the Value enum: word is 3, so rows[3] must be the Word row. The
// text is all literals, so the views handed out stay valid for the whole run.
constexpr std::array<Row, 6> rows = {{
    {"text", "Text Document", "New Text Document.txt", "", ""},
    {"richText", "Rich Text Document", "New Rich Text Document.rtf", "NewItem-Blank.rtf", ""},
    {"markdown", "Markdown Document", "New Markdown Document.md", "", ""},
    {"word", "Microsoft Word Document", "New Microsoft Word Document.docx", "NewItem-Blank.docx",
     "com.microsoft.Word"},
    {"excel", "Microsoft Excel Worksheet", "New Microsoft Excel Worksheet.xlsx", "NewItem-Blank.xlsx",
     "com.microsoft.Excel"},
    {"powerPoint", "Microsoft PowerPoint Presentation", "New Microsoft PowerPoint Presentation.pptx",
     "NewItem-Blank.pptx", "com.microsoft.Powerpoint"},
}};

}  // namespace

// Compares against each row in turn, so "word" gives the kind at index 3, while "Word" matches no
// row and gives nothing.
std::optional<NewItemKind> NewItemKind::fromRawValue(std::string_view raw) {
    for (Value v : allCases)
        if (rows[v].raw == raw)
            return NewItemKind(v);
    return std::nullopt;
}

std::string_view NewItemKind::rawValue() const {
    return rows[value_].raw;
}

std::string_view NewItemKind::menuTitle() const {
    return rows[value_].title;
}

std::string_view NewItemKind::fileName() const {
    return rows[value_].fileName;
}

std::string_view NewItemKind::templateName() const {
    return rows[value_].templateName;
}

std::string_view NewItemKind::needsApp() const {
    return rows[value_].needsApp;
}

bool NewItemKind::isAvailable() const {
    switch (value_) {
        case text:
        case richText:
            return true;
        // False also when the system knows no type for "md".
        case markdown: {
            auto type = mac::UniformType::forExtension("md");
            return type && mac::Workspace::urlForApplicationToOpen(*type).has_value();
        }
        // Reached by the three Office kinds; a new kind without a needed application must get its
        // own case above.
        default:
            return mac::Workspace::urlForApplication(std::string(needsApp())).has_value();
    }
}

}  // namespace cv
