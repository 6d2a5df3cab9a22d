#include "html/html_tree.h"

#include <gumbo.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace rododez::html {

namespace {

bool isOneOf(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// What the scan needs to know of an element, by name.
enum Kind : unsigned {
  kVoid = 1u << 0,               // never holds children
  kRawText = 1u << 1,            // its content is text up to its own end tag
  kFormatting = 1u << 2,         // a parser may open it again after something else closed it
  kSpecial = 1u << 3,            // an end tag of another element never closes it
  kScopeBoundary = 1u << 4,      // an end tag does not look past it for its own element
  kTablePart = 1u << 5,          // its end tag looks only as far as the nearest table
  kTableSection = 1u << 6,       // tbody, thead, tfoot
  kHeading = 1u << 7,            // h1 to h6
  kClosesParagraph = 1u << 8,    // its start tag closes an open paragraph
  kBreaksOut = 1u << 9,          // its start tag ends foreign (SVG, MathML) content
  kIntegrationPoint = 1u << 10,  // a foreign element whose content is HTML again
  kScopedEnd = 1u << 11,         // its end tag closes it when in scope, whatever lies above it
};

unsigned kindOf(std::string_view name) {
  static const std::unordered_map<std::string_view, unsigned> kinds = [] {
    std::unordered_map<std::string_view, unsigned> table;
    const auto mark = [&table](unsigned kind, std::initializer_list<std::string_view> names) {
      for (std::string_view each : names) table[each] |= kind;
    };
    mark(kVoid,
         {"area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr", "image",
          "img", "input", "keygen", "link", "meta", "param", "source", "track", "wbr"});
    mark(kRawText,
         {"script", "style", "xmp", "iframe", "noembed", "noframes", "textarea", "title"});
    mark(kFormatting, {"a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small", "strike",
                       "strong", "tt", "u"});
    mark(kSpecial, {"address",
                    "applet",
                    "area",
                    "article",
                    "aside",
                    "base",
                    "basefont",
                    "bgsound",
                    "blockquote",
                    "body",
                    "br",
                    "button",
                    "caption",
                    "center",
                    "col",
                    "colgroup",
                    "dd",
                    "details",
                    "dir",
                    "div",
                    "dl",
                    "dt",
                    "embed",
                    "fieldset",
                    "figcaption",
                    "figure",
                    "footer",
                    "form",
                    "frame",
                    "frameset",
                    "h1",
                    "h2",
                    "h3",
                    "h4",
                    "h5",
                    "h6",
                    "head",
                    "header",
                    "hgroup",
                    "hr",
                    "html",
                    "iframe",
                    "img",
                    "input",
                    "keygen",
                    "li",
                    "link",
                    "listing",
                    "main",
                    "marquee",
                    "menu",
                    "meta",
                    "nav",
                    "noembed",
                    "noframes",
                    "noscript",
                    "object",
                    "ol",
                    "p",
                    "param",
                    "plaintext",
                    "pre",
                    "script",
                    "section",
                    "select",
                    "source",
                    "style",
                    "summary",
                    "table",
                    "tbody",
                    "td",
                    "template",
                    "textarea",
                    "tfoot",
                    "th",
                    "thead",
                    "title",
                    "tr",
                    "track",
                    "ul",
                    "wbr",
                    "xmp",
                    "mi",
                    "mo",
                    "mn",
                    "ms",
                    "mtext",
                    "annotation-xml",
                    "foreignobject",
                    "desc"});
    mark(kScopeBoundary, {"applet", "caption", "html", "table", "td", "th", "marquee", "object",
                          "template", "select", "mi", "mo", "mn", "ms", "mtext", "annotation-xml",
                          "foreignobject", "desc", "title"});
    mark(kTablePart, {"table", "tbody", "thead", "tfoot", "tr", "td", "th"});
    mark(kTableSection, {"tbody", "thead", "tfoot"});
    mark(kHeading, {"h1", "h2", "h3", "h4", "h5", "h6"});
    mark(kClosesParagraph,
         {"h1",       "h2",         "h3",     "h4",      "h5",      "h6",     "address", "article",
          "aside",    "blockquote", "center", "details", "dialog",  "dir",    "div",     "dl",
          "fieldset", "figcaption", "figure", "footer",  "header",  "hgroup", "main",    "menu",
          "nav",      "ol",         "p",      "section", "summary", "ul",     "pre",     "listing",
          "form",     "li",         "dd",     "dt"});
    mark(kBreaksOut,
         {"h1",     "h2",   "h3",     "h4",    "h5",   "h6",  "b",       "big",  "blockquote",
          "body",   "br",   "center", "code",  "dd",   "div", "dl",      "dt",   "em",
          "embed",  "head", "hr",     "i",     "img",  "li",  "listing", "menu", "meta",
          "nobr",   "ol",   "p",      "pre",   "ruby", "s",   "small",   "span", "strong",
          "strike", "sub",  "sup",    "table", "tt",   "u",   "ul",      "var"});
    mark(kIntegrationPoint,
         {"mi", "mo", "mn", "ms", "mtext", "annotation-xml", "foreignobject", "desc", "title"});
    mark(kScopedEnd,
         {"address", "article", "aside",   "blockquote", "button",   "center",     "details",
          "dialog",  "dir",     "div",     "dl",         "fieldset", "figcaption", "figure",
          "footer",  "header",  "hgroup",  "listing",    "main",     "menu",       "nav",
          "ol",      "pre",     "section", "summary",    "ul",       "form",       "p",
          "li",      "dd",      "dt",      "h1",         "h2",       "h3",         "h4",
          "h5",      "h6",      "applet",  "marquee",    "object",   "table",      "tbody",
          "tfoot",   "thead",   "tr",      "td",         "th",       "caption",    "colgroup",
          "select",  "template"});
    return table;
  }();
  const auto found = kinds.find(name);
  return found == kinds.end() ? 0u : found->second;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Follows the tags of a page the way an HTML5 tree builder opens and closes elements, erring
// towards keeping an element open: the count it gives is at least the parser's depth for pages
// that are not built to mislead it, and the parsed tree is measured again afterwards.
class NestingScan {
 public:
  NestingScan(std::string_view html, int stopAbove) : html_(html), stopAbove_(stopAbove) {}

  int run() {
    std::size_t at = 0;
    while (at < html_.size() && deepest_ <= stopAbove_) {
      const std::size_t open = html_.find('<', at);
      if (open == std::string_view::npos || open + 1 >= html_.size()) break;
      at = tag(open);
    }
    return deepest_;
  }

 private:
  enum class Space : std::uint8_t { html, svg, math };

  struct Entry {
    std::string name;
    unsigned kind = 0;
    Space space = Space::html;
    // Its level in the tree (html is 1). An element leaves the open ones in the middle at times
    // (a form's end tag closes the form alone) and keeps its place in the tree, so the level of
    // what lies above it stays as it was.
    std::size_t level = 0;
    // For a select: opened inside a table, so the table's own tags end it.
    bool inTable = false;
    // An HTML element of a name the parser does not know: the end tag of any such name closes
    // it (the parser tells them apart by kind, not by name).
    bool unknown = false;
  };

  static bool isUnknown(std::string_view name) {
    return gumbo_tagn_enum(name.data(), static_cast<unsigned>(name.size())) == GUMBO_TAG_UNKNOWN;
  }

  // Whether an end tag of `name` names this open element.
  static bool names(const Entry& entry, std::string_view name, bool unknown) {
    if (entry.space != Space::html) return false;
    return unknown ? entry.unknown : entry.name == name;
  }

  static bool isIntegrationPoint(const Entry& entry) {
    return (entry.kind & kIntegrationPoint) != 0;
  }

  [[nodiscard]] bool inForeignContent() const {
    return !open_.empty() && open_.back().space != Space::html && !isIntegrationPoint(open_.back());
  }
  [[nodiscard]] unsigned topKind() const { return open_.empty() ? 0u : open_.back().kind; }
  [[nodiscard]] bool topIs(std::initializer_list<std::string_view> names) const {
    return !open_.empty() && isOneOf(open_.back().name, names);
  }

  // The deepest the tree may be now: the current element, the formatting elements that may be
  // opened again inside it, and one element without children (a void element, an empty
  // paragraph an end tag makes) below them.
  void note() {
    const std::size_t current = open_.empty() ? kBodyLevel : open_.back().level;
    const std::size_t depth = current + reopenable_ + 1;
    deepest_ = std::max(deepest_, static_cast<int>(std::min<std::size_t>(depth, 1u << 30)));
  }

  // What an element of that name is in its space: the MathML and SVG names that end scopes do
  // so only in their own space.
  static unsigned kindIn(std::string_view name, Space space) {
    const bool svgPoint = name == "foreignobject" || name == "desc" || name == "title";
    const bool mathPoint = name == "mi" || name == "mo" || name == "mn" || name == "ms" ||
                           name == "mtext" || name == "annotation-xml";
    constexpr unsigned kPoint = kSpecial | kScopeBoundary | kIntegrationPoint;
    switch (space) {
      case Space::svg: return svgPoint ? kPoint : 0u;
      case Space::math: return mathPoint ? kPoint : 0u;
      case Space::html: break;
    }
    unsigned kind = kindOf(name) & ~kIntegrationPoint;
    if (mathPoint || name == "foreignobject" || name == "desc")
      kind &= ~(kSpecial | kScopeBoundary);
    if (name == "title") kind &= ~kScopeBoundary;
    return kind;
  }

  void push(std::string name, Space space = Space::html) {
    const unsigned kind = kindIn(name, space);
    const std::size_t level = (open_.empty() ? kBodyLevel : open_.back().level) + 1;
    const bool unknown = space == Space::html && isUnknown(name);
    open_.push_back(Entry{std::move(name), kind, space, level, false, unknown});
    note();
  }

  // html and body (or head) hold everything else.
  static constexpr std::size_t kBodyLevel = 2;

  // Closes the entries from the top down to `index`; formatting elements among those above it
  // may be opened again later.
  void popTo(std::size_t index) {
    for (std::size_t i = index + 1; i < open_.size(); ++i) {
      if ((open_[i].kind & kFormatting) != 0 && open_[i].space == Space::html) {
        ++reopenableByName_[open_[i].name];
        ++reopenable_;
      }
    }
    open_.resize(index);
    note();
  }

  [[nodiscard]] std::size_t find(char c, std::size_t from) const {
    const std::size_t found = html_.find(c, from);
    return found == std::string_view::npos ? html_.size() : found;
  }
  [[nodiscard]] std::size_t after(std::string_view text, std::size_t from) const {
    const std::size_t found = html_.find(text, from);
    return found == std::string_view::npos ? html_.size() : found + text.size();
  }

  // Reads a tag name from `at`, lower case; gives the position after it.
  std::size_t readName(std::size_t at, std::string& name) const {
    name.clear();
    while (at < html_.size() && !isSpace(html_[at]) && html_[at] != '/' && html_[at] != '>') {
      name.push_back(lower(html_[at]));
      ++at;
    }
    return at;
  }

  struct TagEnd {
    std::size_t next = 0;
    bool complete = false;
    bool selfClosing = false;
    bool fontAttributes = false;
  };

  // Skips the attributes of a tag up to and including its ">".
  [[nodiscard]] TagEnd readAttributes(std::size_t at) const {
    TagEnd end;
    std::string name;
    while (at < html_.size()) {
      const char c = html_[at];
      if (isSpace(c)) {
        ++at;
        continue;
      }
      if (c == '>') {
        end.next = at + 1;
        end.complete = true;
        return end;
      }
      if (c == '/') {
        if (at + 1 < html_.size() && html_[at + 1] == '>') {
          end.next = at + 2;
          end.complete = true;
          end.selfClosing = true;
          return end;
        }
        ++at;
        continue;
      }
      name.assign(1, lower(c));
      ++at;
      while (at < html_.size() && !isSpace(html_[at]) && html_[at] != '/' && html_[at] != '>' &&
             html_[at] != '=') {
        name.push_back(lower(html_[at]));
        ++at;
      }
      if (name == "color" || name == "face" || name == "size") end.fontAttributes = true;
      while (at < html_.size() && isSpace(html_[at])) ++at;
      if (at >= html_.size() || html_[at] != '=') continue;
      ++at;
      while (at < html_.size() && isSpace(html_[at])) ++at;
      if (at >= html_.size()) break;
      if (html_[at] == '"' || html_[at] == '\'') {
        at = find(html_[at], at + 1) + 1;
      } else {
        while (at < html_.size() && !isSpace(html_[at]) && html_[at] != '>') ++at;
      }
    }
    end.next = html_.size();
    return end;
  }

  // Handles the markup that starts with the "<" at `open`; gives where to go on.
  std::size_t tag(std::size_t open) {
    const char c = html_[open + 1];
    if (c == '!') {
      if (html_.substr(open, 4) == "<!--") return commentEnd(open + 4);
      // CDATA sections exist in any foreign element, its HTML integration points included.
      const bool foreign = !open_.empty() && open_.back().space != Space::html;
      if (foreign && html_.substr(open, 9) == "<![CDATA[") return after("]]>", open + 9);
      return find('>', open) + 1;
    }
    if (c == '?') return find('>', open) + 1;
    if (c == '/') {
      if (open + 2 >= html_.size()) return html_.size();
      if (html_[open + 2] == '>') return open + 3;
      if (!isLetter(html_[open + 2])) return find('>', open) + 1;
      std::string name;
      const TagEnd end = readAttributes(readName(open + 2, name));
      if (end.complete) endTag(name);
      return end.next;
    }
    if (!isLetter(c)) return open + 1;
    std::string name;
    const TagEnd end = readAttributes(readName(open + 1, name));
    if (!end.complete) return end.next;
    return startTag(std::move(name), end);
  }

  // A comment ends at the first "-->" or "--!>", or at once as "<!-->" or "<!--->".
  [[nodiscard]] std::size_t commentEnd(std::size_t body) const {
    if (html_.substr(body, 1) == ">") return body + 1;
    if (html_.substr(body, 2) == "->") return body + 2;
    return std::min(after("-->", body), after("--!>", body));
  }

  // Where the end tag of a raw-text element begins (the end of the page without one).
  [[nodiscard]] std::size_t rawTextEnd(std::string_view name, std::size_t from) const {
    std::size_t at = from;
    for (;;) {
      at = html_.find("</", at);
      if (at == std::string_view::npos) return html_.size();
      std::size_t i = at + 2;
      std::size_t k = 0;
      while (k < name.size() && i < html_.size() && lower(html_[i]) == name[k]) {
        ++i;
        ++k;
      }
      if (k == name.size() &&
          (i >= html_.size() || isSpace(html_[i]) || html_[i] == '/' || html_[i] == '>')) {
        return at;
      }
      at += 2;
    }
  }

  // Whether a tag named `name` (lower case) opens at `at` ("<name" or "</name" as `prefix`
  // gives), followed by a blank, "/" or ">".
  [[nodiscard]] bool tagAt(std::size_t at, std::string_view prefix, std::string_view name) const {
    if (html_.substr(at, prefix.size()) != prefix) return false;
    std::size_t i = at + prefix.size();
    for (const char c : name) {
      if (i >= html_.size() || lower(html_[i]) != c) return false;
      ++i;
    }
    return i >= html_.size() || isSpace(html_[i]) || html_[i] == '/' || html_[i] == '>';
  }

  // Where a script's end tag begins. Inside "<!--" a script's text may hold a "<script>" of its
  // own, whose "</script>" then does not end it.
  [[nodiscard]] std::size_t scriptEnd(std::size_t from) const {
    enum class State { data, escaped, doubleEscaped } state = State::data;
    for (std::size_t i = from; i < html_.size(); ++i) {
      const char c = html_[i];
      if (state != State::data && c == '>' && i >= from + 2 && html_[i - 1] == '-' &&
          html_[i - 2] == '-') {
        state = State::data;
        continue;
      }
      if (c != '<') continue;
      switch (state) {
        case State::data:
          if (tagAt(i, "</", "script")) return i;
          if (html_.substr(i, 4) == "<!--") {
            state = State::escaped;
            i += 3;
          }
          break;
        case State::escaped:
          if (tagAt(i, "</", "script")) return i;
          if (tagAt(i, "<", "script")) state = State::doubleEscaped;
          break;
        case State::doubleEscaped:
          if (tagAt(i, "</", "script")) state = State::escaped;
          break;
      }
    }
    return html_.size();
  }

  std::size_t startTag(std::string name, const TagEnd& end) {
    const unsigned kind = kindOf(name);
    if (inForeignContent()) {
      const bool breaksOut = (kind & kBreaksOut) != 0 || (name == "font" && end.fontAttributes);
      if (!breaksOut) {
        // A foreign element takes the space of the one it is in.
        Space space = open_.back().space;
        if (space == Space::math && open_.back().name == "annotation-xml" && name == "svg") {
          space = Space::svg;
        }
        if (!end.selfClosing) push(std::move(name), space);
        return end.next;
      }
      // An HTML tag ends the foreign elements it stands in, as the parser closes them.
      while (inForeignContent()) open_.pop_back();
    }
    if (const std::optional<std::size_t> select = openSelect()) {
      // Inside a select only its options and a few others count; the parser drops the rest.
      if (name == "select") {
        popTo(*select);
        return end.next;
      }
      const bool tablePart = (kind & kTablePart) != 0 || name == "caption";
      if (name == "input" || name == "keygen" || name == "textarea" ||
          (tablePart && open_[*select].inTable)) {
        popTo(*select);
      } else if (name != "option" && name != "optgroup" && name != "script" && name != "template") {
        return end.next;
      }
    }
    if (name == "html" || name == "head" || name == "body" || (kind & kVoid) != 0) return end.next;
    if (name == "svg" || name == "math") {
      const Space space = name == "svg" ? Space::svg : Space::math;
      if (!end.selfClosing) push(std::move(name), space);
      return end.next;
    }
    if ((kind & kRawText) != 0) {
      // Open only while its text lasts; the end tag found here then closes nothing.
      push(name);
      open_.pop_back();
      return name == "script" ? scriptEnd(end.next) : rawTextEnd(name, end.next);
    }
    if (name == "plaintext") {
      push(std::move(name));
      return html_.size();
    }
    // Outside a table, the parts of one are dropped.
    if (((kind & kTablePart) != 0 || name == "caption" || name == "colgroup") && name != "table" &&
        !insideTable(open_.size())) {
      return end.next;
    }
    closeImplied(name, kind);
    if (name == "td" || name == "th") {
      if (!topIs({"tr"})) {
        if ((topKind() & kTableSection) == 0) push("tbody");
        push("tr");
      }
    } else if (name == "tr" && (topKind() & kTableSection) == 0) {
      push("tbody");
    }
    const bool select = name == "select";
    push(std::move(name));
    if (select) open_.back().inTable = insideTable(open_.size() - 1);
    return end.next;
  }

  // Whether the element at `index` was opened inside a table: below it a table, or a template
  // whose content began with a table part (outside a table, table parts are dropped).
  [[nodiscard]] bool insideTable(std::size_t index) const {
    for (std::size_t i = index; i-- > 0;) {
      const Entry& entry = open_[i];
      if (entry.space != Space::html) continue;
      if (entry.name == "table") return true;
      if (entry.name == "template") {
        if (i + 1 >= open_.size()) return true;  // a table part may begin its content
        const Entry& first = open_[i + 1];
        return (first.kind & kTablePart) != 0 || first.name == "caption";
      }
    }
    return false;
  }

  [[nodiscard]] bool anyBoundaryOpen() const {
    return std::any_of(open_.begin(), open_.end(),
                       [](const Entry& entry) { return (entry.kind & kScopeBoundary) != 0; });
  }

  // The select whose options are being read, if any: the nearest open one with nothing but
  // options above it.
  [[nodiscard]] std::optional<std::size_t> openSelect() const {
    for (std::size_t i = open_.size(); i-- > 0;) {
      const std::string& name = open_[i].name;
      if (name == "select" && open_[i].space == Space::html) return i;
      if (name != "option" && name != "optgroup") return std::nullopt;
    }
    return std::nullopt;
  }

  // The elements a start tag closes, as the parser closes them.
  void closeImplied(std::string_view name, unsigned kind) {
    const auto popIf = [this](std::initializer_list<std::string_view> names) {
      if (topIs(names)) popTo(open_.size() - 1);
    };
    // An open list item (or definition) ends at the next one, unless a block other than a
    // division, address or paragraph stands between them.
    const auto closeItem = [this](std::initializer_list<std::string_view> names) {
      for (std::size_t i = open_.size(); i-- > 0;) {
        const Entry& entry = open_[i];
        if (isOneOf(entry.name, names)) {
          popTo(i);
          return;
        }
        if ((entry.kind & kSpecial) != 0 && entry.name != "address" && entry.name != "div" &&
            entry.name != "p") {
          return;
        }
      }
    };
    if (name == "li") closeItem({"li"});
    if (name == "dd" || name == "dt") closeItem({"dd", "dt"});
    if ((kind & kClosesParagraph) != 0) {
      if (const auto paragraph = reach("p", kindOf("p"))) popTo(*paragraph);
    }
    if ((kind & kHeading) != 0 && (topKind() & kHeading) != 0) popTo(open_.size() - 1);
    if (name == "option") popIf({"option"});
    if (name == "optgroup") {
      popIf({"option"});
      if (openSelect()) popIf({"optgroup"});  // outside a select groups nest
    }
    if (name == "table") {
      // A table inside a table but outside its cells ends the one it is in (what stands between
      // was moved before that table).
      std::optional<std::size_t> table;
      for (std::size_t i = open_.size(); i-- > 0;) {
        const std::string& open = open_[i].name;
        if (open_[i].space != Space::html) continue;
        if (open == "td" || open == "th" || open == "caption" || open == "template") break;
        if (open == "table") {
          table = i;
          break;
        }
      }
      if (table) popTo(*table);
    }
    if (name == "td" || name == "th") popIf({"td", "th"});
    if (name == "tr" || (kind & kTableSection) != 0) {
      popIf({"td", "th"});
      popIf({"tr"});
    }
    if ((kind & kTableSection) != 0) popIf({"tbody", "thead", "tfoot"});
  }

  // The nearest open element of this name that its end tag reaches, if any.
  [[nodiscard]] std::optional<std::size_t> reach(std::string_view name, unsigned kind) const {
    // Other end tags (also of some special elements) stop at the first special element.
    const bool scoped = (kind & kScopedEnd) != 0 || (kind & kFormatting) != 0;
    const bool tableScope = (kind & kTablePart) != 0;
    const bool unknown = isUnknown(name);
    for (std::size_t i = open_.size(); i-- > 0;) {
      const Entry& open = open_[i];
      if (names(open, name, unknown)) return i;
      if (name == "template") continue;  // its end tag closes everything down to it
      if (tableScope) {
        if (open.name == "table" || open.name == "template") return std::nullopt;
        continue;
      }
      if ((open.kind & kScopeBoundary) != 0) return std::nullopt;
      if (name == "li" && (open.name == "ol" || open.name == "ul")) return std::nullopt;
      if (name == "p" && open.name == "button") return std::nullopt;
      if (!scoped && (open.kind & kSpecial) != 0) return std::nullopt;
    }
    return std::nullopt;
  }

  void endTag(const std::string& name) {
    // In foreign content an end tag closes the nearest foreign element of its name, looking no
    // further than the first HTML element.
    for (std::size_t i = open_.size(); i-- > 0 && open_[i].space != Space::html;) {
      if (open_[i].name == name) {
        popTo(i);
        return;
      }
    }
    if (name == "html" || name == "head" || name == "body" || name == "br") return;
    const unsigned kind = kindOf(name);
    if ((kind & kHeading) != 0) {
      // A heading's end tag closes the nearest heading of any level.
      for (std::size_t i = open_.size(); i-- > 0;) {
        if ((open_[i].kind & kHeading) != 0 && open_[i].space == Space::html) {
          popTo(i);
          return;
        }
        if ((open_[i].kind & kScopeBoundary) != 0) return;
      }
      return;
    }
    const std::optional<std::size_t> index = reach(name, kind);
    if ((kind & kFormatting) != 0 || name == "form") {
      // These close their own element only; what was opened inside it stays open (but a form
      // first closes the paragraphs and list items that end by themselves).
      if (index && name == "form") {
        while (open_.size() > *index + 1 &&
               topIs({"dd", "dt", "li", "optgroup", "option", "p", "rb", "rp", "rt", "rtc"})) {
          popTo(open_.size() - 1);
        }
      }
      if (index) {
        const bool blockAbove =
            std::any_of(open_.begin() + static_cast<std::ptrdiff_t>(*index) + 1, open_.end(),
                        [](const Entry& entry) { return (entry.kind & kSpecial) != 0; });
        if ((kind & kFormatting) != 0 && !blockAbove) {
          popTo(*index);  // nothing to move out of it: everything above it closes with it
        } else {
          open_.erase(open_.begin() + static_cast<std::ptrdiff_t>(*index));
        }
      } else if (auto reopen = reopenableByName_.find(name);
                 reopen != reopenableByName_.end() && reopen->second > 0 && !anyBoundaryOpen()) {
        // Opened again, it may sit below a boundary that keeps its end tag from reaching it.
        --reopen->second;
        --reopenable_;
      }
      return;
    }
    if (index) popTo(*index);
  }

  std::string_view html_;
  int stopAbove_;
  std::vector<Entry> open_;
  std::map<std::string, std::size_t, std::less<>> reopenableByName_;
  std::size_t reopenable_ = 0;
  int deepest_ = static_cast<int>(kBodyLevel) + 1;
};

}  // namespace

int estimateHtmlNesting(std::string_view html, int stopAbove) {
  return NestingScan(html, stopAbove).run();
}

// Every block gumbo takes is linked into one list, so the whole tree goes with one walk of the
// list, whatever its depth.
struct HtmlTree::Allocations {
  struct alignas(std::max_align_t) Header {
    Header* previous;
    Header* next;
  };
  Header* newest = nullptr;

  static void* allocate(void* userdata, size_t size) {
    auto* self = static_cast<Allocations*>(userdata);
    auto* header = static_cast<Header*>(std::malloc(sizeof(Header) + size));
    if (header == nullptr) std::abort();
    header->previous = nullptr;
    header->next = self->newest;
    if (self->newest != nullptr) self->newest->previous = header;
    self->newest = header;
    return header + 1;
  }

  static void release(void* userdata, void* block) {
    if (block == nullptr) return;
    auto* self = static_cast<Allocations*>(userdata);
    Header* header = static_cast<Header*>(block) - 1;
    if (header->previous != nullptr) header->previous->next = header->next;
    if (header->next != nullptr) header->next->previous = header->previous;
    if (self->newest == header) self->newest = header->next;
    std::free(header);
  }

  ~Allocations() {
    while (newest != nullptr) {
      Header* next = newest->next;
      std::free(newest);
      newest = next;
    }
  }
};

namespace {

const GumboVector* childrenOf(const GumboNode* node) {
  if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) {
    return &node->v.element.children;
  }
  if (node->type == GUMBO_NODE_DOCUMENT) return &node->v.document.children;
  return nullptr;
}

// The deepest level of elements below `root` (root itself is level 1).
int treeDepth(const GumboNode* root) {
  int deepest = 0;
  std::vector<std::pair<const GumboNode*, int>> pending{{root, 1}};
  while (!pending.empty()) {
    const auto [node, level] = pending.back();
    pending.pop_back();
    deepest = std::max(deepest, level);
    if (const GumboVector* children = childrenOf(node)) {
      for (unsigned i = 0; i < children->length; ++i) {
        const auto* child = static_cast<const GumboNode*>(children->data[i]);
        if (childrenOf(child) != nullptr) pending.emplace_back(child, level + 1);
      }
    }
  }
  return deepest;
}

}  // namespace

HtmlTree::HtmlTree(QByteArrayView html) : allocations_(std::make_unique<Allocations>()) {
  if (html.size() > kMaxHtmlBytes) throw HtmlRefused("The page is too large to read");
  const std::string_view text(html.data(), static_cast<std::size_t>(html.size()));
  if (estimateHtmlNesting(text, kMaxHtmlDepth) > kMaxHtmlDepth) {
    throw HtmlRefused("The page nests its elements too deeply to read");
  }
  GumboOptions options = kGumboDefaultOptions;
  options.allocator = &Allocations::allocate;
  options.deallocator = &Allocations::release;
  options.userdata = allocations_.get();
  options.max_errors = 0;
  output_ = gumbo_parse_with_options(&options, text.data(), text.size());
  if (output_ == nullptr) throw HtmlRefused("The page cannot be parsed");
  // The scan reads tags as the parser does in all but contrived cases; the tree has the last word.
  depth_ = treeDepth(output_->root);
  if (depth_ > kMaxHtmlDepth) {
    throw HtmlRefused("The page nests its elements too deeply to read");
  }
}

HtmlTree::~HtmlTree() = default;

const GumboNode* HtmlTree::root() const { return output_->root; }

void forEachElementBelow(const GumboNode* node,
                         const std::function<bool(const GumboNode*)>& visit) {
  std::vector<const GumboNode*> pending;
  const auto pushChildren = [&pending](const GumboNode* parent) {
    const GumboVector* children = childrenOf(parent);
    if (children == nullptr) return;
    // Last child first, so the first child is visited next: document order.
    for (unsigned i = children->length; i-- > 0;) {
      const auto* child = static_cast<const GumboNode*>(children->data[i]);
      if (child->type == GUMBO_NODE_ELEMENT || child->type == GUMBO_NODE_TEMPLATE) {
        pending.push_back(child);
      }
    }
  };
  pushChildren(node);
  while (!pending.empty()) {
    const GumboNode* current = pending.back();
    pending.pop_back();
    if (!visit(current)) return;
    pushChildren(current);
  }
}

QByteArray textBelow(const GumboNode* node) {
  QByteArray out;
  std::vector<const GumboNode*> pending{node};
  while (!pending.empty()) {
    const GumboNode* current = pending.back();
    pending.pop_back();
    if (current->type == GUMBO_NODE_TEXT || current->type == GUMBO_NODE_WHITESPACE ||
        current->type == GUMBO_NODE_CDATA) {
      out.append(current->v.text.text);
      continue;
    }
    if (current->type != GUMBO_NODE_ELEMENT && current->type != GUMBO_NODE_TEMPLATE) continue;
    const GumboVector& children = current->v.element.children;
    for (unsigned i = children.length; i-- > 0;) {
      pending.push_back(static_cast<const GumboNode*>(children.data[i]));
    }
  }
  return out;
}

}  // namespace rododez::html
