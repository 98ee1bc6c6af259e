/*
 * Compares a typed text with a found name by walking both from left to right, one UTF-8 character
 * of the name against one token of the typed text. A '*' is the only branch: each place where it
 * could end is tried in turn, and the rest of the typed text is matched from there. Whole names
 * and patterns start at the name's beginning and must use it up, while a part may start at each
 * character and leave a rest.
 */
#include "scan/TypedNameMatch.h"

#include <cctype>

namespace {

constexpr char LOST_CHARACTER = '?';

// The bytes of the UTF-8 character that starts at `at` (a stray byte counts as one).
size_t CharacterLength(std::string_view text, size_t at) {
    // The lead byte promises a length, but counting stops at the first byte that is no
    // continuation byte or at the end of the text. The result is at least 1, so loops that advance
    // by it always move on. `at` must lie inside the text.
    const auto lead = static_cast<unsigned char>(text[at]);
    const size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    size_t end = at + 1;
    while (end < text.size() && end < at + length &&
           (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        ++end;
    return end - at;
}

// The casts matter: std::tolower is undefined for negative values, which bytes from 0x80 up are
// where char is signed.
bool SameByte(char a, char b, bool foldCase) {
    if (a == b) return true;
    return foldCase && std::tolower(static_cast<unsigned char>(a)) ==
                           std::tolower(static_cast<unsigned char>(b));
}

// One token of the typed text: a character, or with patterns a '?' or a "[...]" set.
struct Token {
    enum class Kind { Character, AnyOne, Set } kind = Kind::Character;
    std::string_view text;  // the character, or the set's inside without its negation
    bool negated = false;
    size_t length = 0;  // bytes of the typed text it takes
};

// A "[...]" set starting at `at`, as fnmatch reads it; false when no ']' closes it.
bool ReadSet(std::string_view typed, size_t at, Token& token) {
    size_t inside = at + 1;
    const bool negated = inside < typed.size() && (typed[inside] == '!' || typed[inside] == '^');
    if (negated) ++inside;
    // The search begins one byte after the set's first, so a ']' in first place is a member:
    // "[]a]" gives the inside "]a" and length 4.
    const size_t close = typed.find(']', inside + 1);
    if (close == std::string_view::npos) return false;
    token = {Token::Kind::Set, typed.substr(inside, close - inside), negated, close + 1 - at};
    return true;
}

Token ReadToken(std::string_view typed, size_t at, bool pattern) {
    Token token;
    if (pattern && typed[at] == '?') return {Token::Kind::AnyOne, typed.substr(at, 1), false, 1};
    // A '[' that nothing closes falls through and is matched as a plain character.
    if (pattern && typed[at] == '[' && ReadSet(typed, at, token)) return token;
    const size_t length = CharacterLength(typed, at);
    return {Token::Kind::Character, typed.substr(at, length), false, length};
}

bool InSet(const Token& set, std::string_view character, bool foldCase) {
    bool found = false;
    // A character of several bytes is found in no set, so only a negated set takes it.
    if (character.size() == 1) {
        const std::string_view inside = set.text;
        for (size_t i = 0; i < inside.size() && !found; ++i) {
            // A '-' makes a range only with a byte on both sides; in "[a-]" it stands for itself.
            if (i + 2 < inside.size() && inside[i + 1] == '-') {
                const auto c = static_cast<unsigned char>(character[0]);
                const auto low = static_cast<unsigned char>(inside[i]);
                const auto high = static_cast<unsigned char>(inside[i + 2]);
                const auto folded = static_cast<unsigned char>(std::tolower(c));
                const auto upper = static_cast<unsigned char>(std::toupper(c));
                // Folding tries both cases of the character, as the range may be written in
                // either: 'q' falls in "A-Z" only as 'Q'.
                found = (c >= low && c <= high) ||
                        (foldCase &&
                         ((folded >= low && folded <= high) || (upper >= low && upper <= high)));
                i += 2;
            } else {
                found = SameByte(inside[i], character[0], foldCase);
            }
        }
    }
    return found != set.negated;
}

class Matcher {
  public:
    Matcher(std::string_view typed, std::string_view name, const TypedNameRules& rules)
        : typed_(typed),
          name_(name),
          rules_(rules),
          pattern_(rules.text == TypedNameRules::Text::Pattern) {}

    // Whether the typed text from `t` matches the name from `n`; up to the name's end when
    // `toEnd`, else any start of what follows.
    bool From(size_t t, size_t n, bool toEnd) const {
        if (t == typed_.size()) return !toEnd || n == name_.size();
        // Asked before the end of the name is, since a '*' may take nothing: "a*" matches "a".
        if (pattern_ && typed_[t] == '*') return Star(t + 1, n);
        if (n == name_.size()) return false;
        const Token token = ReadToken(typed_, t, pattern_);
        const size_t length = CharacterLength(name_, n);
        if (!Takes(token, name_.substr(n, length))) return false;
        return From(t + token.length, n + length, toEnd);
    }

  private:
    bool Star(size_t t, size_t n) const {
        // The end of the name is tried too; the step of 1 there ends the loop.
        for (size_t at = n; at <= name_.size();
             at += at < name_.size() ? CharacterLength(name_, at) : 1) {
            if (From(t, at, true)) return true;
            // Checked only after the match from `at` failed, so the '*' may stop in front of a '/'
            // but not run past it.
            if (at < name_.size() && rules_.slashStops && name_[at] == '/') return false;
        }
        return false;
    }

    bool Takes(const Token& token, std::string_view character) const {
        const bool slash = character == "/";
        if (token.kind != Token::Kind::Character && slash && rules_.slashStops) return false;
        // A lost character is not looked up in a set: "[a-c]" takes it whatever the set holds.
        if (character.size() == 1 && character[0] == LOST_CHARACTER)
            return token.kind != Token::Kind::Character || token.text != "/";
        switch (token.kind) {
            case Token::Kind::AnyOne:
                return true;
            case Token::Kind::Set:
                return InSet(token, character, rules_.foldCase);
            case Token::Kind::Character:
                break;
        }
        if (token.text.size() != character.size()) return false;
        for (size_t i = 0; i < character.size(); ++i)
            if (!SameByte(token.text[i], character[i], rules_.foldCase)) return false;
        return true;
    }

    std::string_view typed_;
    std::string_view name_;
    const TypedNameRules& rules_;
    bool pattern_;
};

}  // namespace

bool TypedFindsName(std::string_view typed, std::string_view name, const TypedNameRules& rules) {
    const Matcher matcher(typed, name, rules);
    if (rules.text != TypedNameRules::Text::Part) return matcher.From(0, 0, true);
    // Steps by whole characters, so no match begins inside one. "G_01" in "?MG_0105.JPG" fails at
    // 0, where '?' takes the G but 'M' is not '_', fails at 1 and matches at 2. Position 0 is
    // tried even in an empty name, which an empty typed text therefore finds.
    for (size_t n = 0; n <= name.size(); n += n < name.size() ? CharacterLength(name, n) : 1)
        if (matcher.From(0, n, false)) return true;
    return false;
}
