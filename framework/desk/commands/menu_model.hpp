#pragma once

// Menus as data: a tree of nodes (menus, submenus and items, each held by handle) with the rules
// every change keeps, item kinds and predefined actions by name, accelerators and mnemonics as
// pages write them. No toolkit here; menu_view.hpp renders the tree into GTK.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desk/commands/resource.hpp"
#include "desk/core/result.hpp"

namespace desk::commands {

class Image;

enum class MenuKind { Menu, Submenu, Normal, Check, Separator, Predefined };

// Items whose action the framework performs itself (the default menu is made of them).
enum class PredefinedAction {
    CloseWindow,
    Quit,
    Undo,
    Redo,
    Cut,
    Copy,
    Paste,
    SelectAll,
    Minimize,
    Maximize,
    Fullscreen,
};

// Modifier keys of an accelerator, as bits.
enum class Modifier : unsigned { Control = 1, Shift = 2, Alt = 4, Super = 8 };

struct Accelerator {
    unsigned modifiers = 0;  // Modifier bits
    // One character ("q", lower case) or a key's name in the X keysym spelling ("F11",
    // "Return", "Page_Up").
    std::string key;
    bool has(Modifier modifier) const { return (modifiers & unsigned(modifier)) != 0; }
    bool operator==(const Accelerator&) const = default;
};

// Levels of submenus below a menu, at most. Every tree stays this shallow, so walking one can
// neither overflow the stack nor take long.
inline constexpr int kMaxMenuDepth = 16;

class MenuNode : public Resource {
  public:
    ~MenuNode() override;

    MenuKind kind = MenuKind::Normal;
    std::string item_id;
    std::string text;
    bool enabled = true;
    bool checked = false;
    std::string accelerator_text;
    std::optional<Accelerator> accelerator;
    std::shared_ptr<Image> icon;
    PredefinedAction action = PredefinedAction::Quit;
    // Changed only through insert_items and remove_item_at, which keep `parents` in step.
    std::vector<std::shared_ptr<MenuNode>> children;
    // The containers holding this node, once per place; they own it, so plain pointers do.
    std::vector<MenuNode*> parents;

    bool holds_items() const { return kind == MenuKind::Menu || kind == MenuKind::Submenu; }
};

// Puts `items` into `container` before `position` (at most its size). Fails, changing nothing,
// when an item is or holds the container ("a menu cannot hold itself") or the tree would nest
// deeper than kMaxMenuDepth ("menus nested too deeply").
Result<void> insert_items(MenuNode& container, std::size_t position,
                          const std::vector<std::shared_ptr<MenuNode>>& items);
// Takes the item at `position` (below its size) out of `container`.
std::shared_ptr<MenuNode> remove_item_at(MenuNode& container, std::size_t position);

// The first node with `item_id` below `node` (depth first), or null.
std::shared_ptr<MenuNode> find_item(const MenuNode& node, std::string_view item_id);

std::string_view kind_name(MenuKind kind);
std::optional<MenuKind> kind_by_name(std::string_view name);
std::optional<PredefinedAction> action_by_name(std::string_view name);
std::string_view action_name(PredefinedAction action);
std::string_view action_text(PredefinedAction action);

// "Ctrl+Shift+Q", "CmdOrCtrl+O", "F11" or GTK's own "<Control>q". Whether the key exists is
// the toolkit's to say (see menu_view.hpp).
std::optional<Accelerator> parse_accelerator(std::string_view text);

// "&File" marks its mnemonic the portable way ("&&" is a literal "&"); GTK marks it with "_"
// and needs a literal "_" doubled.
std::string gtk_mnemonic(std::string_view text);

}  // namespace desk::commands
