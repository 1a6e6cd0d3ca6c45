/*
 * Turns the names used for kinds, actions, modifiers and keys into values through constant tables,
 * and links menu nodes into a graph in which one node may stand in several menus. Shared pointers
 * lead down through children and plain pointers lead back up through parents; insert_items,
 * remove_item_at and the destructor keep the two in step. An insertion is checked for cycles and
 * depth before it changes anything, and the recursive measuring relies on there being no cycles.
 * Positions are not checked here, so callers have to do that first.
 */
#include "desk/commands/menu_model.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <set>

namespace desk::commands {

namespace {

struct KindName {
    std::string_view name;
    MenuKind kind;
};
// One table serves both directions, kind_name and kind_by_name. The array size must match the
// rows: a larger one would add blank rows, whose empty name would match an empty text.
constexpr std::array<KindName, 6> kKinds{{
    {"menu", MenuKind::Menu},
    {"submenu", MenuKind::Submenu},
    {"normal", MenuKind::Normal},
    {"check", MenuKind::Check},
    {"separator", MenuKind::Separator},
    {"predefined", MenuKind::Predefined},
}};

struct ActionName {
    std::string_view name;
    std::string_view text;
    PredefinedAction action;
};
// The text is the label an item gets when its description has none.
constexpr std::array<ActionName, 11> kActions{{
    {"close_window", "Close Window", PredefinedAction::CloseWindow},
    {"quit", "Quit", PredefinedAction::Quit},
    {"undo", "Undo", PredefinedAction::Undo},
    {"redo", "Redo", PredefinedAction::Redo},
    {"cut", "Cut", PredefinedAction::Cut},
    {"copy", "Copy", PredefinedAction::Copy},
    {"paste", "Paste", PredefinedAction::Paste},
    {"select_all", "Select All", PredefinedAction::SelectAll},
    {"minimize", "Minimize", PredefinedAction::Minimize},
    {"maximize", "Maximize", PredefinedAction::Maximize},
    {"fullscreen", "Toggle Full Screen", PredefinedAction::Fullscreen},
}};

// std::tolower is undefined for negative values, which a plain char can hold for bytes outside
// ASCII; hence the detour through unsigned char.
std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

// Key names pages write, in the X keysym spelling.
std::string key_name(std::string_view name) {
    // A single letter is folded, so "Ctrl+Q" and "Ctrl+q" mean the same key and the capital
    // doesn't imply Shift.
    if (name.size() == 1) {
        return lower(name);
    }
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kAliases{{
        {"plus", "plus"},
        {"space", "space"},
        {"enter", "Return"},
        {"return", "Return"},
        {"esc", "Escape"},
        {"escape", "Escape"},
        {"backspace", "BackSpace"},
        {"delete", "Delete"},
        {"tab", "Tab"},
        {"pageup", "Page_Up"},
        {"pagedown", "Page_Down"},
        {"minus", "minus"},
    }};
    // Only the comparison ignores case. A name that isn't listed goes back as it was written,
    // since keysym names are case-sensitive: "F11" stays "F11".
    const std::string folded = lower(name);
    for (const auto& [alias, keysym] : kAliases) {
        if (folded == alias) {
            return std::string(keysym);
        }
    }
    return std::string(name);
}

struct ModifierName {
    std::string_view name;
    Modifier modifier;
};

// The portable names ("Ctrl+"), compared without case.
constexpr std::array<ModifierName, 11> kModifiers{{
    {"ctrl", Modifier::Control},
    {"control", Modifier::Control},
    {"cmdorctrl", Modifier::Control},
    {"commandorcontrol", Modifier::Control},
    {"cmd", Modifier::Control},
    {"command", Modifier::Control},
    {"shift", Modifier::Shift},
    {"alt", Modifier::Alt},
    {"option", Modifier::Alt},
    {"super", Modifier::Super},
    {"meta", Modifier::Super},
}};

// GTK's names ("<Control>"), compared without case.
constexpr std::array<ModifierName, 10> kGtkModifiers{{
    {"control", Modifier::Control},
    {"ctrl", Modifier::Control},
    {"ctl", Modifier::Control},
    {"primary", Modifier::Control},
    {"shift", Modifier::Shift},
    {"shft", Modifier::Shift},
    {"alt", Modifier::Alt},
    {"mod1", Modifier::Alt},
    {"super", Modifier::Super},
    {"meta", Modifier::Super},
}};

// Only the name looked up is folded, so the table entries have to be lower case. N lets the two
// tables differ in length.
template <std::size_t N>
std::optional<Modifier> modifier_by_name(const std::array<ModifierName, N>& table,
                                         std::string_view name) {
    const std::string folded = lower(name);
    for (const auto& entry : table) {
        if (entry.name == folded) {
            return entry.modifier;
        }
    }
    return std::nullopt;
}

// "<Control><Shift>q"
std::optional<Accelerator> parse_gtk_form(std::string_view text) {
    Accelerator parsed;
    while (!text.empty() && text.front() == '<') {
        const std::size_t close = text.find('>');
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        // For "<Shift>" the closing bracket is at 6, so this takes the 5 characters from position
        // 1, "Shift".
        auto modifier = modifier_by_name(kGtkModifiers, text.substr(1, close - 1));
        if (!modifier) {
            return std::nullopt;
        }
        // Modifiers are collected as bits, so naming one twice changes nothing.
        parsed.modifiers |= unsigned(*modifier);
        text.remove_prefix(close + 1);
    }
    // A key has to follow the modifiers: "<Control>" alone is refused, and so is a stray bracket
    // as in "<Control>q>".
    if (text.empty() || text.find_first_of("<>") != std::string_view::npos) {
        return std::nullopt;
    }
    parsed.key = key_name(text);
    return parsed;
}

}  // namespace

std::string_view kind_name(MenuKind kind) {
    for (const auto& entry : kKinds) {
        if (entry.kind == kind) {
            return entry.name;
        }
    }
    return "";
}

// Names must match exactly, case included, unlike the modifier names; action_by_name does the
// same.
std::optional<MenuKind> kind_by_name(std::string_view name) {
    for (const auto& entry : kKinds) {
        if (entry.name == name) {
            return entry.kind;
        }
    }
    return std::nullopt;
}

std::optional<PredefinedAction> action_by_name(std::string_view name) {
    for (const auto& entry : kActions) {
        if (entry.name == name) {
            return entry.action;
        }
    }
    return std::nullopt;
}

std::string_view action_name(PredefinedAction action) {
    for (const auto& entry : kActions) {
        if (entry.action == action) {
            return entry.name;
        }
    }
    return "";
}

// The view points at a string literal, so it stays valid; an action without a row gives an empty
// one.
std::string_view action_text(PredefinedAction action) {
    for (const auto& entry : kActions) {
        if (entry.action == action) {
            return entry.text;
        }
    }
    return "";
}

std::optional<Accelerator> parse_accelerator(std::string_view text) {
    if (text.find('<') != std::string_view::npos) {
        return parse_gtk_form(text);
    }
    // Each round takes one modifier up to the next "+", and what remains is the key.
    // "Ctrl+Shift+Q" finds a "+" at 4 and at 10, then none from 11 on, which leaves Q, stored as
    // "q".
    Accelerator parsed;
    std::size_t start = 0;
    while (true) {
        std::size_t plus = text.find('+', start);
        // A "+" at the very end is the key itself ("Ctrl++").
        if (plus == text.size() - 1 && plus == start) {
            // In "Ctrl++" the second round starts at 5 and finds the "+" there, on the last
            // position, so it is read as the key.
            plus = std::string_view::npos;
        }
        if (plus == std::string_view::npos) {
            const std::string_view key = text.substr(start);
            // Both an empty text and "Ctrl+", which ends after its modifier, come to this point
            // and are refused.
            if (key.empty()) {
                return std::nullopt;
            }
            parsed.key = key_name(key);
            return parsed;
        }
        auto modifier = modifier_by_name(kModifiers, text.substr(start, plus - start));
        // An empty part is no modifier either, so "Ctrl++Q" fails here.
        if (!modifier) {
            return std::nullopt;
        }
        parsed.modifiers |= unsigned(*modifier);
        start = plus + 1;
    }
}

// Pages mark the mnemonic with "&", GTK with "_". "Save &As" becomes "Save _As", "R&&D" becomes
// "R&D", and a literal underscore is doubled, so "a_b" becomes "a__b" and GTK doesn't take it for
// a mark.
std::string gtk_mnemonic(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '&') {
            if (i + 1 < text.size() && text[i + 1] == '&') {
                out += '&';
                ++i;
            } else {
                out += '_';
            }
        } else if (c == '_') {
            out += "__";
        } else {
            out += c;
        }
    }
    return out;
}

// Children can outlive this node through a handle or another menu, and their plain parent pointers
// would then dangle. A child held twice is visited twice, which removes both of its entries.
MenuNode::~MenuNode() {
    for (const auto& child : children) {
        auto& up = child->parents;
        if (auto it = std::find(up.begin(), up.end(), this); it != up.end()) {
            up.erase(it);
        }
    }
}

namespace {

// Levels below `node` (0 for a leaf). Shared nodes are measured once.
int height(const MenuNode& node, std::map<const MenuNode*, int>& memo) {
    // The result is stored only after the children were walked, so the memo saves repeated work
    // but would not stop a cycle.
    if (auto it = memo.find(&node); it != memo.end()) {
        return it->second;
    }
    int below = 0;
    for (const auto& child : node.children) {
        below = std::max(below, 1 + height(*child, memo));
    }
    return memo[&node] = below;
}

// Levels above `node` on its longest way up to a root.
int depth(const MenuNode& node, std::map<const MenuNode*, int>& memo) {
    if (auto it = memo.find(&node); it != memo.end()) {
        return it->second;
    }
    int above = 0;
    // A node in several menus counts its deepest place, as that is the one that reaches the limit
    // first.
    for (const MenuNode* parent : node.parents) {
        above = std::max(above, 1 + depth(*parent, memo));
    }
    return memo[&node] = above;
}

bool holds(const MenuNode& node, const MenuNode* target, std::set<const MenuNode*>& seen) {
    // Also true for the node itself, which is how putting a menu straight into itself is caught.
    if (&node == target) {
        return true;
    }
    if (!seen.insert(&node).second) {
        return false;
    }
    return std::any_of(node.children.begin(), node.children.end(),
                       [&](const auto& child) { return holds(*child, target, seen); });
}

std::shared_ptr<MenuNode> find_below(const MenuNode& node, std::string_view item_id,
                                     std::set<const MenuNode*>& seen) {
    if (!seen.insert(&node).second) {
        return nullptr;
    }
    // Depth first: a child's whole subtree comes before its next sibling, and with duplicate ids
    // the first in that order wins.
    for (const auto& child : node.children) {
        if (child->item_id == item_id) {
            return child;
        }
        if (auto below = find_below(*child, item_id, seen)) {
            return below;
        }
    }
    return nullptr;
}

}  // namespace

Result<void> insert_items(MenuNode& container, std::size_t position,
                          const std::vector<std::shared_ptr<MenuNode>>& items) {
    // The maps are shared by all items of the call, so a submenu that several of them hold is
    // measured once. The position must be at most the number of children.
    std::map<const MenuNode*, int> heights, depths;
    const int above = depth(container, depths);
    for (const auto& item : items) {
        std::set<const MenuNode*> seen;
        // If A holds B, putting A into B is refused here, because the container B is found below
        // A.
        if (holds(*item, &container, seen)) {
            return fail(std::string("a menu cannot hold itself"));
        }
        // Counts the levels above the container, one for the item and those below it: a container
        // two levels down and an item with one level of children give 2 + 1 + 1 = 4.
        if (above + 1 + height(*item, heights) > kMaxMenuDepth) {
            return fail(std::string("menus nested too deeply"));
        }
    }
    // Comes only after all items have passed, so either the whole list goes in or nothing does.
    container.children.insert(container.children.begin() + std::ptrdiff_t(position), items.begin(),
                              items.end());
    for (const auto& item : items) {
        // One entry for each insertion, so an item that stands here twice names this container
        // twice.
        item->parents.push_back(&container);
    }
    return {};
}

std::shared_ptr<MenuNode> remove_item_at(MenuNode& container, std::size_t position) {
    // The position must be below the number of children. The copy is made before the erase, which
    // could otherwise free the node.
    auto removed = container.children[position];
    container.children.erase(container.children.begin() + std::ptrdiff_t(position));
    auto& up = removed->parents;
    if (auto it = std::find(up.begin(), up.end(), &container); it != up.end()) {
        // Takes out a single entry, so the link of a second copy of the item in this container
        // remains.
        up.erase(it);
    }
    return removed;
}

std::shared_ptr<MenuNode> find_item(const MenuNode& node, std::string_view item_id) {
    std::set<const MenuNode*> seen;
    return find_below(node, item_id, seen);
}

}  // namespace desk::commands
