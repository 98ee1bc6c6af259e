#pragma once

#include <string_view>

// How a user's text is held against a found name or path.
struct TypedNameRules {
    enum class Text {
        Part,     // a part of the name, character for character
        Whole,    // the whole name, character for character
        Pattern,  // the whole name as a shell pattern: '*', '?' and '[...]'
    };
    Text text = Text::Part;
    bool foldCase = false;    // ASCII letters without regard to case
    bool slashStops = false;  // the pattern's '*', '?' and '[...]' never take a '/'
};

// Whether `typed` finds `name` (both UTF-8). A '?' in the found name is a first character the
// volume lost, so it stands for any one character the user typed there (but a '/'): "IMG_0105"
// finds "?MG_0105.JPG", as does "*0105.JPG"; a name without '?' matches as it reads.
bool TypedFindsName(std::string_view typed, std::string_view name, const TypedNameRules& rules);
