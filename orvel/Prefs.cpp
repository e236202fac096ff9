/*
 * Keeps settings in memory and mirrors changes into an SQLite table. The static calls reach one
 * store, created on first use and held in the engine's statics, which loads the whole table once
 * and answers reads from its map. Writes change the map and note the key as pending; a hook at the
 * end of the frame, Save or shutdown turns the pending keys into one transaction. If the database
 * can't be opened or read, the same calls go on working from memory alone.
 */
#include "orvel/Prefs.h"

#include <sqlite3.h>

#include <filesystem>
#include <unordered_map>
#include <unordered_set>
#include <variant>

#include "orvel/Application.h"
#include "orvel/Engine.h"
#include "orvel/Log.h"

namespace orvel {
namespace {

using Value = std::variant<int, float, std::string>;

// The store of one app: every key in memory, changed keys written in one transaction per frame.
class PrefsStore {
public:
    // An empty data path leaves db_ null, which is the memory-only state. The hook captures this,
    // so the store must keep its address; PrefsHolder holds it by pointer for that reason.
    PrefsStore() {
        const std::string& dir = Application::persistentDataPath();
        if (!dir.empty()) Open((std::filesystem::path(dir) / "prefs.sqlite").string());
        hook_ = Engine::Current().AddFrameHook(FramePhase::EndOfFrame, [this] { Flush(); });
    }
    // When PrefsHolder destroys the store, it has already flushed and finalized, so this Flush
    // finds nothing pending and just the connection is left to close.
    ~PrefsStore() {
        Flush();
        if (db_) sqlite3_close(db_);
    }

    const Value* Get(const std::string& key) const {
        auto it = values_.find(key);
        return it == values_.end() ? nullptr : &it->second;
    }
    // Taking the key out of deleted_ keeps the two pending sets disjoint: after Delete then Set,
    // the next flush writes the row and doesn't delete it.
    void Set(const std::string& key, Value v) {
        values_[key] = std::move(v);
        deleted_.erase(key);
        dirty_.insert(key);
    }
    void Delete(const std::string& key) {
        // A key missing from the map needs no SQL: its row doesn't exist, is already queued in
        // deleted_, or goes with deleteAll_.
        if (values_.erase(key)) {
            dirty_.erase(key);
            deleted_.insert(key);
        }
    }
    // The pending keys can be dropped because the flag removes every row. Keys set afterwards
    // become dirty again and are written after that removal.
    void DeleteAll() {
        values_.clear();
        dirty_.clear();
        deleted_.clear();
        deleteAll_ = true;
    }

    void Flush() {
        if (!db_ || (dirty_.empty() && deleted_.empty() && !deleteAll_)) {
            // Without a database the pending notes are still dropped, so they don't pile up over a
            // memory-only run; the values themselves stay in values_.
            dirty_.clear();
            deleted_.clear();
            deleteAll_ = false;
            return;
        }
        // The order inside the transaction matters: wipe, single deletes, then writes. DeleteAll
        // followed by SetInt("a", 1) leaves deleteAll_ set and "a" dirty, so the table ends with
        // just that row; wiping last would lose it.
        Exec("BEGIN");
        if (deleteAll_) Exec("DELETE FROM prefs");
        for (auto& key : deleted_) {
            sqlite3_reset(del_);
            sqlite3_bind_text(del_, 1, key.data(), int(key.size()), SQLITE_STATIC);
            sqlite3_step(del_);
        }
        for (auto& key : dirty_) {
            // A dirty key is always present in values_, so this lookup doesn't insert a default
            // value.
            const Value& v = values_[key];
            sqlite3_reset(put_);
            // SQLITE_STATIC makes SQLite use the string's own memory without a copy. That holds
            // here because neither the set nor the map changes before the step below.
            sqlite3_bind_text(put_, 1, key.data(), int(key.size()), SQLITE_STATIC);
            // The stored kind is the variant's index: 0 int, 1 float, 2 text. Open decodes by the
            // same numbers, so reordering the alternatives of Value would misread existing files.
            sqlite3_bind_int(put_, 2, int(v.index()));
            if (auto* i = std::get_if<int>(&v)) sqlite3_bind_int(put_, 3, *i);
            else if (auto* f = std::get_if<float>(&v)) sqlite3_bind_double(put_, 3, *f);
            else {
                auto& s = std::get<std::string>(v);
                sqlite3_bind_text(put_, 3, s.data(), int(s.size()), SQLITE_STATIC);
            }
            if (sqlite3_step(put_) != SQLITE_DONE) Log::Error(std::string("Prefs: cannot write \"") + key + "\": " + sqlite3_errmsg(db_));
        }
        // A failed commit may have ended the transaction itself (a full disk does): roll back
        // only one that is still open, so the real error stays the only line.
        if (!Exec("COMMIT") && !sqlite3_get_autocommit(db_)) Exec("ROLLBACK");
        dirty_.clear();
        deleted_.clear();
        deleteAll_ = false;
    }

private:
    void Open(const std::string& path) {
        std::error_code ec;
        // The error_code form doesn't throw on a failed creation; a missing folder then shows up
        // as a failed open just below.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
        if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) {
            Log::Error("Prefs: cannot open " + path + ": " + sqlite3_errmsg(db_) + "; settings are kept in memory only");
            // sqlite3_open usually hands back a connection even when it fails, so it has to be
            // closed, after its message has been read.
            sqlite3_close(db_);
            db_ = nullptr;
            return;
        }
        // Waits up to 2000 ms for a lock held by another connection before a statement fails as
        // busy.
        sqlite3_busy_timeout(db_, 2000);
        // WAL with normal sync: a committed frame survives a killed process.
        for (const char* sql : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL",
                                "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY, kind INTEGER NOT NULL, value)"})
            if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) return Unusable(path);
        sqlite3_stmt* all = nullptr;
        if (sqlite3_prepare_v2(db_, "SELECT key, kind, value FROM prefs", -1, &all, nullptr) != SQLITE_OK) return Unusable(path);
        // The loop stops both at the end of the rows and on a read error; rc is kept to tell them
        // apart after the statement is finalized.
        int rc;
        while ((rc = sqlite3_step(all)) == SQLITE_ROW) {
            std::string key(reinterpret_cast<const char*>(sqlite3_column_text(all, 0)), sqlite3_column_bytes(all, 0));
            int kind = sqlite3_column_int(all, 1);
            if (kind == 0) values_[key] = sqlite3_column_int(all, 2);
            else if (kind == 1) values_[key] = float(sqlite3_column_double(all, 2));
            else {
                // A NULL value column gives a null pointer with zero bytes, which becomes an empty
                // string.
                const unsigned char* t = sqlite3_column_text(all, 2);
                values_[key] = std::string(t ? reinterpret_cast<const char*>(t) : "", sqlite3_column_bytes(all, 2));
            }
        }
        sqlite3_finalize(all);
        if (rc != SQLITE_DONE) return Unusable(path);
        if (sqlite3_prepare_v2(db_, "INSERT OR REPLACE INTO prefs (key, kind, value) VALUES (?, ?, ?)", -1, &put_, nullptr) !=
                SQLITE_OK ||
            sqlite3_prepare_v2(db_, "DELETE FROM prefs WHERE key = ?", -1, &del_, nullptr) != SQLITE_OK)
            return Unusable(path);
        // Statements are finalized by sqlite3_close_v2 semantics below.
    }
    // A settings file that is damaged or no database: one clear message, the file left as it is
    // (nothing of it is lost), and the settings of this run kept in memory.
    void Unusable(const std::string& path) {
        Log::Error("Prefs: the settings file " + path + " cannot be used (" + sqlite3_errmsg(db_) +
                   "); this run keeps its settings in memory and saves none. Move the file away or delete it to "
                   "start with fresh settings");
        // Drops the rows read before the failure, so the run doesn't start with half of its
        // settings. The message above must come first, because it reads the error from the
        // connection closed here.
        values_.clear();
        Finalize();
        sqlite3_close(db_);
        db_ = nullptr;
    }
    bool Exec(const char* sql) {
        char* err = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
            Log::Error(std::string("Prefs: ") + sql + ": " + (err ? err : "?"));
            sqlite3_free(err);
            return false;
        }
        return true;
    }

    // Null means memory only: Flush then writes nothing.
    sqlite3* db_ = nullptr;
    sqlite3_stmt* put_ = nullptr;
    sqlite3_stmt* del_ = nullptr;
    uint64_t hook_ = 0;
    std::unordered_map<std::string, Value> values_;
    // Keys changed since the last flush. A key is in at most one of the two sets.
    std::unordered_set<std::string> dirty_, deleted_;
    bool deleteAll_ = false;

public:
    // Must run before sqlite3_close, which refuses to close a connection that still has prepared
    // statements. Clearing the pointers makes a second call harmless.
    void Finalize() {
        if (put_) sqlite3_finalize(put_);
        if (del_) sqlite3_finalize(del_);
        put_ = del_ = nullptr;
    }
};

// Fixes the shutdown order: flush while the statements exist, finalize them, and then the store's
// own destructor closes the connection.
struct PrefsHolder {
    std::unique_ptr<PrefsStore> store;
    ~PrefsHolder() {
        if (store) {
            store->Flush();
            store->Finalize();
        }
    }
};

PrefsStore& Store() {
    auto& h = Engine::Current().Statics<PrefsHolder>();
    if (!h.store) h.store = std::make_unique<PrefsStore>();
    return *h.store;
}

}  // namespace

void Prefs::SetInt(const std::string& key, int value) { Store().Set(key, value); }
// There is no conversion between kinds: after SetFloat("v", 2.0f), GetInt("v", 7) returns 7,
// although HasKey("v") is true.
int Prefs::GetInt(const std::string& key, int defaultValue) {
    const Value* v = Store().Get(key);
    if (auto* i = v ? std::get_if<int>(v) : nullptr) return *i;
    return defaultValue;
}
void Prefs::SetFloat(const std::string& key, float value) { Store().Set(key, value); }
float Prefs::GetFloat(const std::string& key, float defaultValue) {
    const Value* v = Store().Get(key);
    if (auto* f = v ? std::get_if<float>(v) : nullptr) return *f;
    return defaultValue;
}
void Prefs::SetString(const std::string& key, const std::string& value) { Store().Set(key, value); }
std::string Prefs::GetString(const std::string& key, const std::string& defaultValue) {
    const Value* v = Store().Get(key);
    if (auto* s = v ? std::get_if<std::string>(v) : nullptr) return *s;
    return defaultValue;
}
// The pointer leads into the map's own element. An unordered_map doesn't move its elements when it
// grows, so writing other keys leaves it valid.
const std::string* Prefs::FindString(const std::string& key) {
    const Value* v = Store().Get(key);
    return v ? std::get_if<std::string>(v) : nullptr;
}
bool Prefs::HasKey(const std::string& key) { return Store().Get(key) != nullptr; }
void Prefs::DeleteKey(const std::string& key) { Store().Delete(key); }
void Prefs::DeleteAll() { Store().DeleteAll(); }
void Prefs::Save() { Store().Flush(); }

}  // namespace orvel
