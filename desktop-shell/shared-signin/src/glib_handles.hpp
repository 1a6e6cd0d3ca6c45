#pragma once

// Owners for the GLib values the credential-store backend touches, so that every path releases
// them and GError never escapes past the backend's edge.

#include <glib-object.h>
#include <libsecret/secret.h>

#include <memory>
#include <string>

namespace shared_signin::detail {

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GHashTableUnref {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using GHashTablePtr = std::unique_ptr<GHashTable, GHashTableUnref>;

struct SecretValueUnref {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using SecretValuePtr = std::unique_ptr<SecretValue, SecretValueUnref>;

struct GListOfObjectsFree {
    void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};
using GListOfObjectsPtr = std::unique_ptr<GList, GListOfObjectsFree>;

// Collects a GError from a C call: `call(..., error.out())`, then `error.text()`.
class ErrorSlot {
  public:
    GError** out() { return &raw_; }
    bool is_set() const { return raw_ != nullptr; }
    std::string text() const { return raw_ != nullptr ? raw_->message : "unknown error"; }
    ~ErrorSlot() { GErrorPtr{raw_}; }
    ErrorSlot() = default;
    ErrorSlot(const ErrorSlot&) = delete;
    ErrorSlot& operator=(const ErrorSlot&) = delete;

  private:
    GError* raw_ = nullptr;
};

}  // namespace shared_signin::detail
