// The player's record on disk: "userdata.txt" in the documents folder, one
// JSON object laid out one member per line and rewritten whole on every save.
//
// A true is written as the text "ok" and comes back as that text, so readers
// test flags with isSet() and never compare them with true. Whole numbers are
// written as integers (350, never 350.0).
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace utils_save {

inline constexpr const char* FILE_NAME = "userdata.txt";
// A record that cannot be read is kept under this name (then ".2", ".3", ...)
// instead of being overwritten by the next save.
inline constexpr const char* DAMAGED_SUFFIX = ".bad";
// The deepest a record may nest (objects and arrays inside one another); the
// game's own records nest a few levels, and a deeper file counts as damaged.
inline constexpr int DEEPEST_NESTING = 64;

// The JSON value a text holds, or a discarded value when it is not JSON or
// nests deeper than DEEPEST_NESTING (`tooDeep` then says so). Every text from
// outside that becomes a table goes through here: copying one nested without
// bound overflows the stack.
nlohmann::json decodeBounded(const std::string& text, bool* tooDeep = nullptr);
// The same, for a text that must hold an object: nothing when it does not.
std::optional<nlohmann::json> decodeObject(const std::string& text, bool* tooDeep = nullptr);

// A number as the record stores it: an integer when it is whole, so the file
// shows 350 and not 350.0.
nlohmann::json numberValue(double v);

// Where the record lives for the current engine.
std::string userDataPath();

// The text the file holds for a record: a copy with every true turned into
// "ok" and integral numbers made integers, encoded in key order on one line
// and then laid out by layOut().
std::string formatUserData(const nlohmann::json& record);
// The layout walk over a one-line JSON text: members one per line, indented
// with tabs, ": " after keys, ", " between array items. Texts inside it are
// left exactly as they are.
std::string layOut(const std::string& line);

// Moves a damaged file out of the way, to the first free of PATH.bad,
// PATH.bad.2, PATH.bad.3, ..., so an earlier damaged file is never
// overwritten; copies `content` there when the file cannot be moved. Returns
// the name it is kept under, or empty when neither worked.
std::string keepDamagedAside(const std::string& path, const std::optional<std::string>& content);

// Writes the whole record, atomically: a crash mid-save leaves the previous
// file. Returns false (and logs one line) when the file could not be written.
bool saveUserData(const nlohmann::json& record);

// The record from the file. With no file this is a first run: the defaults
// are written and returned as given (true stays true in memory). A file that
// does not decode into a record is kept aside under FILE_NAME + DAMAGED_SUFFIX,
// logged, and the game starts over from the defaults as on a first run. So is
// a file nested deeper than any record, and anything in the file's place that
// is not a regular file. Temporary files that interrupted saves left beside
// the record are removed first.
nlohmann::json loadUserData(const nlohmann::json& defaults = nlohmann::json::object());

}  // namespace utils_save
