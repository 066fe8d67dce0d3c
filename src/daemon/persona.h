// The agent's persona file, config/SOUL.md: written once from the built-in template and later upgraded
// in place by appending built-in sections whose headings are missing.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace zd {

extern const std::string_view SOUL_TEMPLATE;
// Two newlines, then the template's last section character for character.
extern const std::string_view BROWSER_SECTION;
// Two newlines, a short filesystem section, an empty line, a short desktop section.
extern const std::string_view FILESYSTEM_DESKTOP_SECTION;

std::filesystem::path soul_path(const std::filesystem::path& agent_dir);

// Writes SOUL_TEMPLATE unless the file exists; fails with the operating system's error text.
std::expected<void, std::string> write_persona_if_missing(const std::filesystem::path& agent_dir);

// The upgraded text: BROWSER_SECTION appended when "## Browser Interaction" is absent, then
// FILESYSTEM_DESKTOP_SECTION when "## Desktop Control" is absent.
std::string upgraded_persona(std::string text);

// Upgrades the file in place; every failure is silent and a missing file is not created.
void upgrade_persona(const std::filesystem::path& agent_dir);

}  // namespace zd
