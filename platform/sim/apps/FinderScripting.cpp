/*
 * Runs a small part of AppleScript against the simulated Finder's desktop. A script passes through
 * three stages: `tokenize` splits the text, `Parser` builds a tree of statements and expressions,
 * and `Interpreter` walks that tree, reading and moving icons through `Finder`.
 * `FinderScripting::run` joins them and checks consent between parsing and execution. Three
 * exception types carry control: `CompileError` ends parsing, `Failure` carries a script error
 * that a `try` block can swallow, and `Returned` carries the result of `return` out of nested
 * blocks.
 */
#include "platform/sim/apps/FinderScripting.h"

#include <cctype>
#include <cmath>
#include <functional>
#include <map>
#include <memory>

#include "platform/RunLoop.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/apps/Finder.h"

namespace mac::sim {

namespace {

// ---- Tokens ------------------------------------------------------------------------------

struct Token {
    // Line breaks are tokens because they end statements. `text` is lower case for words but
    // unchanged for strings, and `value` is set for numbers only.
    enum Kind { word, string, number, symbol, newline, end } kind = end;
    std::string text;
    double value = 0;
};

// Carries no detail, because `run` answers every script it cannot parse with the same empty
// result.
struct CompileError {};

// Cuts the script into tokens in one pass and closes the list with an `end` token. The parser
// relies on that last token: `peek` clamps to it, so the list must never be empty.
std::vector<Token> tokenize(std::string_view s) {
    std::vector<Token> out;
    size_t i = 0;
    while (i < s.size()) {
        char c = s[i];
        // Each character makes its own token, so "\r\n" gives two; `skipNewlines` later treats a
        // run of them as one break.
        if (c == '\n' || c == '\r') {
            out.push_back({Token::newline, "\n"});
            ++i;
        } else if (c == ' ' || c == '\t') {
            ++i;
        } else if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
            // Stops in front of the line feed, so the break still becomes a token and ends the
            // statement that the comment follows.
            while (i < s.size() && s[i] != '\n')
                ++i;
        } else if (c == '"') {
            // A string literal: a backslash escapes the next character; line breaks are data.
            std::string text;
            ++i;
            bool closed = false;
            while (i < s.size()) {
                if (s[i] == '\\' && i + 1 < s.size()) {
                    char n = s[i + 1];
                    // The letters n, t and r give control characters; any other character stands
                    // for itself, which is how a quote or a backslash gets into a string.
                    text += n == 'n' ? '\n' : n == 't' ? '\t' : n == 'r' ? '\r' : n;
                    i += 2;
                } else if (s[i] == '"') {
                    closed = true;
                    ++i;
                    break;
                } else {
                    text += s[i++];
                }
            }
            if (!closed)
                throw CompileError{};
            out.push_back({Token::string, text});
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            size_t j = i;
            while (j < s.size() && (std::isdigit(static_cast<unsigned char>(s[j])) || s[j] == '.'))
                ++j;
            std::string text(s.substr(i, j - i));
            // The original digits stay in `text` because `term` looks for a dot there to tell an
            // integer from a real. A number too large for a double makes `std::stod` throw, which
            // `run` handles like a compile error.
            out.push_back({Token::number, text, std::stod(text)});
            i = j;
        } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            size_t j = i;
            while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_'))
                ++j;
            std::string text(s.substr(i, j - i));
            // Lower case makes keywords and variable names case-insensitive, so "Tell" matches
            // "tell", and "Total" and "total" are one variable.
            for (auto& ch : text)
                ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            out.push_back({Token::word, text});
            i = j;
        } else if (std::string_view("{}(),-&").find(c) != std::string_view::npos) {
            out.push_back({Token::symbol, std::string(1, c)});
            ++i;
        } else {
            throw CompileError{};
        }
    }
    out.push_back({Token::end, ""});
    return out;
}

// ---- Syntax ------------------------------------------------------------------------------

struct Expr;
using ExprP = std::shared_ptr<Expr>;
struct Expr {
    enum Kind {
        literal,
        list,
        variable,
        property,
        every,
        item,
        count,
        desktop,
        constant,
        asText,
        endOf
    } kind;
    ScriptValue value;         // literal
    std::string name;          // variable, property, constant
    std::vector<ExprP> parts;  // list elements; of-target; item index then container
};

struct Stmt;
using Block = std::vector<std::shared_ptr<Stmt>>;
// Which fields are filled depends on `kind`: `set` uses target and value; `tell` name and body;
// `repeat` name, from, to and body; `tryBlock` only the body; `ret` and `expr` only the value.
struct Stmt {
    enum Kind { set, tell, repeat, tryBlock, ret, expr } kind;
    ExprP target, value, from, to;
    std::string name;
    Block body;
};

// Property names as word sequences. `term` accepts one only when "of" follows directly, and joins
// the words with spaces, giving the names that `property` and `assign` compare against.
const std::vector<std::vector<std::string>> kProperties = {
    {"icon", "view", "options"},
    {"desktop", "position"},
    {"icon", "size"},
    {"arrangement"},
    {"name"},
    {"class"},
    {"window"},
};
// These texts must equal the script names in the arrangement table of FinderDesktop.cpp, since a
// parsed constant goes to `arrangementFromScriptName` unchanged. None is the beginning of another,
// so their order does not affect which one matches.
const std::vector<std::string> kConstants = {"not arranged",
                                             "snap to grid",
                                             "arranged by name",
                                             "arranged by modification date",
                                             "arranged by creation date",
                                             "arranged by size",
                                             "arranged by kind",
                                             "arranged by label"};

// A recursive-descent parser with one method per grammar level: `block`, `statement`, `expr`,
// `term`. It looks ahead with `peek` and moves `pos_` only once a choice is made, so it never has
// to back up.
class Parser {
  public:
    explicit Parser(std::vector<Token> t) : t_(std::move(t)) {}

    Block script() {
        Block b = block({});
        if (peek().kind != Token::end)
            throw CompileError{};
        return b;
    }

  private:
    // Looking past the end gives the final `end` token, so multi-word matches near the end of a
    // script need no bounds checks.
    const Token& peek(size_t ahead = 0) const { return t_[std::min(pos_ + ahead, t_.size() - 1)]; }
    bool isWord(const char* w, size_t ahead = 0) const {
        return peek(ahead).kind == Token::word && peek(ahead).text == w;
    }
    bool isSymbol(const char* s) const { return peek().kind == Token::symbol && peek().text == s; }
    void expectWord(const char* w) {
        if (!isWord(w))
            throw CompileError{};
        ++pos_;
    }
    void expectSymbol(const char* s) {
        if (!isSymbol(s))
            throw CompileError{};
        ++pos_;
    }
    void skipNewlines() {
        while (peek().kind == Token::newline)
            ++pos_;
    }
    // The end of the script also closes a statement. It is not consumed, so the enclosing `block`
    // still sees it.
    void endOfStatement() {
        if (peek().kind != Token::newline && peek().kind != Token::end)
            throw CompileError{};
        skipNewlines();
    }

    // Statements up to "end <closer>" (or the end of the script when `closer` is empty).
    Block block(const std::string& closer) {
        Block b;
        skipNewlines();
        while (true) {
            if (peek().kind == Token::end) {
                // Reaching the end of the text inside a `tell`, `try` or `repeat` means its "end"
                // is missing.
                if (!closer.empty())
                    throw CompileError{};
                return b;
            }
            if (!closer.empty() && isWord("end")) {
                ++pos_;
                // The word after "end" is optional. A wrong one, such as "end repeat" closing a
                // `tell`, is left unread and then rejected by the outer block's `endOfStatement`.
                if (isWord(closer.c_str()))
                    ++pos_;
                return b;
            }
            b.push_back(statement());
            endOfStatement();
        }
    }

    std::shared_ptr<Stmt> statement() {
        auto s = std::make_shared<Stmt>();
        if (isWord("tell")) {
            ++pos_;
            expectWord("application");
            if (peek().kind != Token::string)
                throw CompileError{};
            s->kind = Stmt::tell;
            s->name = peek().text;
            ++pos_;
            // The one-line form, `tell application "Finder" to ...`, holds a single statement and
            // needs no "end tell".
            if (isWord("to")) {
                ++pos_;
                s->body.push_back(statement());
            } else {
                endOfStatement();
                s->body = block("tell");
            }
            return s;
        }
        if (isWord("try")) {
            ++pos_;
            endOfStatement();
            s->kind = Stmt::tryBlock;
            s->body = block("try");
            return s;
        }
        if (isWord("repeat")) {
            ++pos_;
            expectWord("with");
            if (peek().kind != Token::word)
                throw CompileError{};
            s->kind = Stmt::repeat;
            s->name = peek().text;
            ++pos_;
            expectWord("from");
            s->from = expr();
            expectWord("to");
            s->to = expr();
            endOfStatement();
            s->body = block("repeat");
            return s;
        }
        if (isWord("set")) {
            ++pos_;
            s->kind = Stmt::set;
            // `term` stops before "to", which separates target from value. In `set desktop
            // position of item "a" of desktop to {10, 20}` it reads the property, then the item,
            // then the desktop.
            s->target = term();
            expectWord("to");
            s->value = expr();
            return s;
        }
        if (isWord("return")) {
            ++pos_;
            s->kind = Stmt::ret;
            s->value = expr();
            return s;
        }
        s->kind = Stmt::expr;
        s->value = expr();
        return s;
    }

    ExprP make(Expr::Kind k) {
        auto e = std::make_shared<Expr>();
        e->kind = k;
        return e;
    }

    ExprP expr() {
        ExprP e = term();
        // Conversions bind looser than "of": `name of x as text` converts the name and not `x`.
        while (isWord("as")) {
            ++pos_;
            expectWord("text");
            ExprP a = make(Expr::asText);
            a->parts.push_back(e);
            e = a;
        }
        return e;
    }

    ExprP term() {
        // The reference stays valid while `pos_` advances, because `t_` is not changed after
        // construction.
        const Token& t = peek();
        if (isSymbol("(")) {
            ++pos_;
            ExprP e = expr();
            expectSymbol(")");
            return e;
        }
        if (isSymbol("{")) {
            ++pos_;
            ExprP l = make(Expr::list);
            if (!isSymbol("}")) {
                l->parts.push_back(expr());
                while (isSymbol(",")) {
                    ++pos_;
                    l->parts.push_back(expr());
                }
            }
            expectSymbol("}");
            return l;
        }
        if (t.kind == Token::string) {
            ++pos_;
            ExprP e = make(Expr::literal);
            e->value = ScriptValue(t.text);
            return e;
        }
        // A minus is accepted only directly before a number literal. Without a dot the value is an
        // integer, so "3" and "3.0" give different kinds of value.
        if (isSymbol("-") || t.kind == Token::number) {
            double sign = 1;
            if (isSymbol("-")) {
                sign = -1;
                ++pos_;
            }
            if (peek().kind != Token::number)
                throw CompileError{};
            const Token& n = peek();
            ++pos_;
            ExprP e = make(Expr::literal);
            if (n.text.find('.') == std::string::npos)
                e->value = ScriptValue(static_cast<int64_t>(sign * n.value));
            else
                e->value = ScriptValue(sign * n.value);
            return e;
        }
        if (t.kind != Token::word)
            throw CompileError{};
        // Enumerated constants, longest first.
        for (const auto& c : kConstants) {
            // Compares the constant word by word through lookahead and consumes nothing until all
            // words match. For "arranged by name" that means tokens 0, 1 and 2, then `pos_` moves
            // by 3.
            size_t words = 0, at = 0;
            bool match = true;
            while (at < c.size()) {
                size_t sp = c.find(' ', at);
                std::string w = c.substr(at, sp == std::string::npos ? std::string::npos : sp - at);
                if (!isWord(w.c_str(), words)) {
                    match = false;
                    break;
                }
                ++words;
                at = sp == std::string::npos ? c.size() : sp + 1;
            }
            if (match) {
                pos_ += words;
                ExprP e = make(Expr::constant);
                e->name = c;
                return e;
            }
        }
        if (isWord("every") && isWord("item", 1)) {
            pos_ += 2;
            expectWord("of");
            ExprP e = make(Expr::every);
            e->parts.push_back(term());
            return e;
        }
        // Index and container are both terms, so items nest to the right: `item 2 of item 1 of x`
        // takes index 2 and the container `item 1 of x`.
        if (isWord("item") && !isWord("of", 1)) {
            ++pos_;
            ExprP e = make(Expr::item);
            e->parts.push_back(term());
            expectWord("of");
            e->parts.push_back(term());
            return e;
        }
        // Without "of" behind it, "count" can still be a variable name, while "end" is rejected by
        // the reserved words below.
        if ((isWord("count") || isWord("end")) && isWord("of", 1)) {
            ExprP e = make(isWord("count") ? Expr::count : Expr::endOf);
            pos_ += 2;
            e->parts.push_back(term());
            return e;
        }
        for (const auto& p : kProperties) {
            bool match = true;
            for (size_t k = 0; k < p.size(); ++k)
                match &= isWord(p[k].c_str(), k);
            // The "of" decides: `name of x` is a property, while a bare `name` falls through and
            // becomes a variable.
            if (match && isWord("of", p.size())) {
                pos_ += p.size() + 1;
                ExprP e = make(Expr::property);
                for (const auto& w : p)
                    e->name += (e->name.empty() ? "" : " ") + w;
                e->parts.push_back(term());
                return e;
            }
        }
        // Has to come after the properties, or "desktop position of ..." would be cut off after
        // its first word.
        if (isWord("desktop")) {
            ++pos_;
            return make(Expr::desktop);
        }
        // Refusing keywords as variables turns a missing operand into a compile error: in `set to
        // 3` the word "to" is not taken for a target.
        static const char* reserved[] = {"to",  "of",     "end",    "set", "tell",
                                         "try", "repeat", "return", "as",  "every"};
        for (const char* r : reserved)
            if (t.text == r)
                throw CompileError{};
        ++pos_;
        ExprP e = make(Expr::variable);
        e->name = t.text;
        return e;
    }

    std::vector<Token> t_;
    size_t pos_ = 0;
};

// ---- Evaluation --------------------------------------------------------------------------

// The class scripting reports for a desktop item.
const char* className(const FinderDesktop::Icon& icon) {
    return icon.isVolume() ? "disk" : icon.isFolder ? "folder" : "document file";
}

// A script error on its way out, thrown through `fail`. It ends at the nearest enclosing `try`
// block or, without one, in `FinderScripting::run`.
struct Failure {
    ScriptError error;
};

[[noreturn]] void fail(int32_t number, std::string message) {
    throw Failure{{number, std::move(message)}};
}

// A value during evaluation: a script value, an object of Finder, or a constant.
struct Value {
    // `plain` uses `value`, while `constant` and `itemNamed` use `name`; the other kinds carry no
    // data. An item is held by name and looked up at each use, so it cannot point at an icon that
    // a refresh has replaced.
    enum Kind { plain, desktop, desktopWindow, iconViewOptions, itemNamed, everyItem, constant } kind = plain;
    ScriptValue value;
    std::string name;
};

// Deliberately distinct from `Failure`: a `try` block catches only that type, so a `return` inside
// it still leaves the script.
struct Returned {
    Value value;
};

// Executes the tree directly. Variables live in one map for the whole script, with no scope per
// block, and disappear with the interpreter at the end of the run.
class Interpreter {
  public:
    Interpreter(Finder* finder, const std::optional<std::string>& refuseMoveOf)
        : finder_(finder), refuseMoveOf_(refuseMoveOf) {}

    void run(const Block& b) {
        for (const auto& s : b)
            statement(*s);
    }

  private:
    Finder& finder() {
        if (!finder_)
            fail(-600, "Application isn\u2019t running.");
        return *finder_;
    }

    void statement(const Stmt& s) {
        switch (s.kind) {
            case Stmt::tell:
                if (s.name != "Finder")
                    fail(-1728, "Can\u2019t get application \"" + s.name + "\".");
                // Called for its check alone, so that telling Finder fails with -600 when there is
                // no Finder, even if the body is empty.
                finder();
                run(s.body);
                break;
            case Stmt::tryBlock:
                // The statement that fails ends the body, and the script goes on after the block.
                // What earlier statements in the body changed stays changed.
                try {
                    run(s.body);
                } catch (const Failure&) {
                }
                break;
            case Stmt::repeat: {
                // Both bounds are read once, before the first pass, so changing them in the body
                // does not alter the number of passes.
                auto from = eval(*s.from).value.integer(), to = eval(*s.to).value.integer();
                if (!from || !to)
                    fail(-1700, "Can\u2019t make that into a number.");
                // The upper bound is included: from 1 to 3 runs three times, and from 3 to 1 not
                // at all. The second condition ends the loop after 100000 passes. `k` is separate
                // from the script's variable, so assigning that variable in the body does not
                // disturb the count.
                for (int64_t k = *from; k <= *to && k - *from < 100000; ++k) {
                    vars_[s.name] = {Value::plain, ScriptValue(k)};
                    run(s.body);
                }
                break;
            }
            case Stmt::set:
                assign(*s.target, eval(*s.value));
                break;
            case Stmt::ret:
                throw Returned{eval(*s.value)};
            case Stmt::expr:
                eval(*s.value);
                break;
        }
    }

    // Reduces a value to what a list, a text or a reply can hold. A constant becomes its name as
    // text, while objects such as the desktop or an item fail with -1700.
    static ScriptValue plainOf(const Value& v) {
        if (v.kind == Value::constant)
            return ScriptValue(v.name);
        if (v.kind != Value::plain)
            fail(-1700, "Can\u2019t make that into a value.");
        return v.value;
    }

    static std::string textOf(const ScriptValue& v) {
        if (const auto* t = v.text())
            return *t;
        if (const auto* l = v.list()) {
            std::string s;
            // List elements are joined with nothing between them, so {"a", 1} becomes "a1".
            for (const auto& x : *l)
                s += textOf(x);
            return s;
        }
        // The integer form is used only when it equals the number, so 2.5 is not cut to "2" but
        // goes on to the next step, giving "2.500000".
        if (auto i = v.integer(); i && v.number() == static_cast<double>(*i))
            return std::to_string(*i);
        if (auto d = v.number())
            return std::to_string(*d);
        return "";
    }

    Value eval(const Expr& e) {
        switch (e.kind) {
            case Expr::literal:
                return {Value::plain, e.value};
            case Expr::list: {
                ScriptValue::List l;
                for (const auto& p : e.parts)
                    l.push_back(plainOf(eval(*p)));
                return {Value::plain, ScriptValue(l)};
            }
            case Expr::variable: {
                auto it = vars_.find(e.name);
                if (it == vars_.end())
                    fail(-2753, "The variable " + e.name + " is not defined.");
                return it->second;
            }
            case Expr::desktop:
                finder();
                return {Value::desktop};
            case Expr::constant:
                return {Value::constant, {}, e.name};
            case Expr::asText:
                return {Value::plain, ScriptValue(textOf(plainOf(eval(*e.parts[0]))))};
            case Expr::count: {
                Value v = eval(*e.parts[0]);
                // "every item" is not expanded into a list, so it is counted from the icons
                // themselves. Of other values, a list gives its length and anything else counts as
                // 1.
                if (v.kind == Value::everyItem)
                    return {Value::plain,
                            ScriptValue(static_cast<int64_t>(finder().desktopIcons().icons().size()))};
                ScriptValue counted = plainOf(v);
                const auto* l = counted.list();
                return {Value::plain, ScriptValue(static_cast<int64_t>(l ? l->size() : 1))};
            }
            case Expr::every: {
                Value c = eval(*e.parts[0]);
                if (c.kind != Value::desktop)
                    fail(-1728, "Can\u2019t get every item.");
                return {Value::everyItem};
            }
            case Expr::item: {
                Value index = eval(*e.parts[0]);
                Value c = eval(*e.parts[1]);
                if (c.kind == Value::desktop) {
                    // Items of the desktop are addressed by name only. Whether the icon exists is
                    // checked later, when a property is read or set.
                    ScriptValue named = plainOf(index);
                    if (!named.text())
                        fail(-1728, "Can\u2019t get item of desktop.");
                    return {Value::itemNamed, {}, *named.text()};
                }
                ScriptValue container = plainOf(c);
                const auto* l = container.list();
                auto k = plainOf(index).integer();
                // Script indices start at 1, so item 1 is element 0. Values below 1 are refused
                // before the cast to an unsigned type, where a negative index would become huge.
                if (!l || !k || *k < 1 || static_cast<size_t>(*k) > l->size())
                    fail(-1728, "Can\u2019t get item " + textOf(plainOf(index)) + ".");
                ScriptValue v = (*l)[static_cast<size_t>(*k - 1)];
                // Classes are constants; keep them so "as text" gives their name.
                return {Value::plain, v};
            }
            // "end of" has meaning only as the target of `set`, which `assign` handles without
            // evaluating it.
            case Expr::endOf:
                fail(-1728, "Can\u2019t get end.");
            case Expr::property:
                return property(e.name, eval(*e.parts[0]));
        }
        fail(-2700, "Unknown expression.");
    }

    // Resolves one step of an "of" chain; `eval` has already resolved the container. For
    // `arrangement of icon view options of window of desktop` the kinds go from desktop to
    // desktopWindow to iconViewOptions, and the last step gives a constant.
    Value property(const std::string& name, const Value& of) {
        FinderDesktop& d = finder().desktopIcons();
        if (name == "window" && of.kind == Value::desktop)
            return {Value::desktopWindow};
        if (name == "icon view options" && of.kind == Value::desktopWindow)
            return {Value::iconViewOptions};
        if (of.kind == Value::iconViewOptions) {
            if (name == "arrangement")
                return {Value::constant, {}, scriptName(d.arrangement())};
            if (name == "icon size")
                return {Value::plain, ScriptValue(static_cast<int64_t>(std::lround(d.iconSize())))};
        }
        if (of.kind == Value::everyItem) {
            ScriptValue::List l;
            // Each property is listed in the order of `icons()`, so element k of the names, the
            // classes and the positions belongs to the same icon as long as the desktop does not
            // change between the requests.
            for (const auto& icon : d.icons()) {
                if (name == "name")
                    l.push_back(ScriptValue(icon.name));
                else if (name == "class")
                    l.push_back(ScriptValue(className(icon)));
                else if (name == "desktop position")
                    l.push_back(
                        ScriptValue(ScriptValue::List{static_cast<int64_t>(std::lround(icon.position.x)),
                                                      static_cast<int64_t>(std::lround(icon.position.y))}));
                else
                    fail(-1728, "Can\u2019t get " + name + " of every item.");
            }
            return {Value::plain, ScriptValue(l)};
        }
        if (of.kind == Value::itemNamed) {
            // The lookup happens at the time of use, so an item that has gone since it was stored
            // in a variable fails here with -1728.
            const auto* icon = d.icon(of.name);
            if (!icon)
                fail(-1728, "Can\u2019t get item \"" + of.name + "\" of desktop.");
            if (name == "name")
                return {Value::plain, ScriptValue(icon->name)};
            if (name == "class")
                return {Value::plain, ScriptValue(className(*icon))};
            if (name == "desktop position")
                return {Value::plain,
                        ScriptValue(ScriptValue::List{static_cast<int64_t>(std::lround(icon->position.x)),
                                                      static_cast<int64_t>(std::lround(icon->position.y))})};
        }
        fail(-1728, "Can\u2019t get " + name + ".");
    }

    void assign(const Expr& target, const Value& v) {
        if (target.kind == Expr::variable) {
            // The whole `Value` is stored, so a variable can also hold a constant or an item of
            // the desktop, not just plain data.
            vars_[target.name] = v;
            return;
        }
        if (target.kind == Expr::endOf && target.parts[0]->kind == Expr::variable) {
            auto it = vars_.find(target.parts[0]->name);
            const ScriptValue::List* l = it == vars_.end() ? nullptr : it->second.value.list();
            if (!l)
                fail(-1728, "Can\u2019t set end.");
            // Appends by building a longer list and storing it back, so the cost of each append
            // grows with the list.
            ScriptValue::List next = *l;
            next.push_back(plainOf(v));
            it->second.value = ScriptValue(next);
            return;
        }
        if (target.kind == Expr::property) {
            Value of = eval(*target.parts[0]);
            FinderDesktop& d = finder().desktopIcons();
            if (target.name == "arrangement" && of.kind == Value::iconViewOptions) {
                // Only an unquoted constant is accepted. The string "arranged by name" is a plain
                // value and fails, although its text is the same.
                auto a = v.kind == Value::constant ? arrangementFromScriptName(v.name) : std::nullopt;
                if (!a)
                    fail(-10000, "Finder got an error: Can\u2019t set arrangement.");
                d.setArrangement(*a);
                finder().desktopChanged(true);
                return;
            }
            if (target.name == "desktop position" && of.kind == Value::itemNamed) {
                ScriptValue p = plainOf(v);
                const auto* l = p.list();
                if (!l || l->size() != 2 || !(*l)[0].number() || !(*l)[1].number())
                    fail(-10000, "Finder got an error: Can\u2019t set desktop position.");
                // The configured refusal comes before `setPosition`, so the icon stays where it
                // was and the script sees error -10000.
                if (refuseMoveOf_ && *refuseMoveOf_ == of.name)
                    fail(-10000, "Finder got an error: The operation can\u2019t be completed.");
                // False means that no such icon exists. While Finder sorts the desktop, the call
                // answers true without keeping the position, so the script gets no error then.
                if (!d.setPosition(of.name, {*(*l)[0].number(), *(*l)[1].number()}))
                    fail(-1728, "Finder got an error: Can\u2019t set item \"" + of.name + "\" of desktop.");
                finder().desktopChanged(false);
                return;
            }
        }
        fail(-10006, "Can\u2019t set that.");
    }

    Finder* finder_;
    std::optional<std::string> refuseMoveOf_;
    std::map<std::string, Value> vars_;
};

}  // namespace

// ---- FinderScripting ---------------------------------------------------------------------

FinderScripting& FinderScripting::shared() {
    static FinderScripting s;
    return s;
}

// Replaces the whole object by a fresh one, which clears the script log, the consent and the
// one-shot settings together. The instance stays in place, so references from `shared` remain
// valid.
void FinderScripting::reset() {
    *this = FinderScripting();
}

// Searches the application list on each call, so the answer follows what is there now. Null means
// Finder is not running; the caller does not own the pointer.
Finder* FinderScripting::finder() const {
    for (const auto& app : Desktop::shared().apps())
        if (app->bundleIdentifier() == Finder::bundleID)
            if (auto* f = dynamic_cast<Finder*>(app.get()))
                return f;
    return nullptr;
}

// A missing Finder is reported before consent is considered, and no prompt is counted then.
// Otherwise an open consent is settled only if asking is allowed; if not, it stays open and the
// answer is `wouldRequireConsent`.
int32_t FinderScripting::permission(bool askUserIfNeeded) {
    if (!finder())
        return AppleScript::applicationNotRunning;
    if (consent == Consent::notDetermined && askUserIfNeeded) {
        ++promptsShown;
        // The answer is stored, so a later call finds the consent settled and shows no second
        // prompt.
        consent = promptAllows ? Consent::allowed : Consent::denied;
    }
    switch (consent) {
        case Consent::allowed:
            return AppleScript::permitted;
        case Consent::denied:
            return AppleScript::notPermitted;
        case Consent::notDetermined:
            break;
    }
    return AppleScript::wouldRequireConsent;
}

ScriptResult FinderScripting::run(std::string_view source) {
    // Logged before parsing, so scripts that do not compile are recorded too.
    scripts.emplace_back(source);
    Block program;
    try {
        // Parsing comes first, so a script that does not compile neither uses up `failNext` nor
        // prompts for consent.
        program = Parser(tokenize(source)).script();
    } catch (const CompileError&) {
        return {};
    } catch (const std::exception&) {
        return {};
    }
    ScriptResult result;
    // The prepared error serves one script and comes before the permission check, so it is
    // returned even when Finder is not running.
    if (failNext) {
        result.error = *failNext;
        failNext.reset();
        return result;
    }
    // Any answer but `permitted` ends the run. Asking for Finder again separates "not running"
    // (-600) from refused consent (-1743).
    if (permission(true) != AppleScript::permitted) {
        if (!finder())
            result.error = ScriptError{-600, "Application isn\u2019t running."};
        else
            result.error = ScriptError{-1743, "Not authorized to send Apple events to Finder."};
        return result;
    }
    try {
        Interpreter(finder(), refuseMoveOf).run(program);
        // A script that ends without `return` gets an empty value, which marks it as completed;
        // the early exits above set no value.
        result.value = ScriptValue();
    } catch (const Returned& r) {
        try {
            // A returned constant reaches the caller as text, for example "snap to grid".
            result.value = r.value.kind == Value::constant ? ScriptValue(r.value.name) : r.value.value;
        } catch (const Failure& f) {
            result.error = f.error;
        }
    } catch (const Failure& f) {
        result.error = f.error;
    }
    // The replacement waits for a run that produces a value. A script that fails leaves it in
    // place for a later one.
    if (result.value && replaceNextReply) {
        result.value = *replaceNextReply;
        replaceNextReply.reset();
    }
    return result;
}

}  // namespace mac::sim
