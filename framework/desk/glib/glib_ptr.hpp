#pragma once

// Owning wrappers for GLib resources: GObject references, GError, g_free'd memory, hash tables
// and lists of objects. They hold exactly one reference (or the one allocation) and release it
// when they end.

#include <glib-object.h>
#include <glib.h>

#include <memory>
#include <string>
#include <utility>

namespace desk::glib {

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
struct Free {
    void operator()(gpointer memory) const { g_free(memory); }
};
struct HashTableUnref {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
struct ObjectListFree {
    void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};

// A GHashTable reference.
using HashTablePtr = std::unique_ptr<GHashTable, HashTableUnref>;
// A GList that owns one reference of each GObject in it ("transfer full" lists).
using ObjectListPtr = std::unique_ptr<GList, ObjectListFree>;

// One reference to a GObject. `adopt` takes over a reference the caller owns (a "transfer full"
// return); `retain` adds one.
template <class T>
class ObjectPtr {
  public:
    ObjectPtr() = default;
    static ObjectPtr adopt(T* object) { return ObjectPtr(object); }
    static ObjectPtr retain(T* object) {
        if (object) {
            g_object_ref(object);
        }
        return ObjectPtr(object);
    }
    // Floating references (GtkWidget and friends) are sunk, so the wrapper owns a real one.
    static ObjectPtr sink(T* object) {
        if (object) {
            g_object_ref_sink(object);
        }
        return ObjectPtr(object);
    }

    T* get() const { return ptr_.get(); }
    T* release() { return ptr_.release(); }
    explicit operator bool() const { return static_cast<bool>(ptr_); }
    void reset() { ptr_.reset(); }

  private:
    explicit ObjectPtr(T* object) : ptr_(object) {}
    std::unique_ptr<T, ObjectUnref> ptr_;
};

// A GError out-parameter: `&error.out()` for the call, then read it.
class ErrorPtr {
  public:
    GError** out() {
        ptr_.reset();
        raw_ = nullptr;
        return &raw_;
    }
    GError* get() {
        adopt_raw();
        return ptr_.get();
    }
    explicit operator bool() {
        adopt_raw();
        return static_cast<bool>(ptr_);
    }
    std::string message() {
        adopt_raw();
        return ptr_ ? std::string(ptr_->message) : std::string();
    }
    ~ErrorPtr() { adopt_raw(); }

  private:
    void adopt_raw() {
        if (raw_) {
            ptr_.reset(raw_);
            raw_ = nullptr;
        }
    }
    GError* raw_ = nullptr;
    std::unique_ptr<GError, ErrorFree> ptr_;
};

// A g_free'd string.
class CharPtr {
  public:
    CharPtr() = default;
    explicit CharPtr(gchar* text) : ptr_(text) {}
    const gchar* get() const { return ptr_.get(); }
    explicit operator bool() const { return static_cast<bool>(ptr_); }
    std::string str() const { return ptr_ ? std::string(ptr_.get()) : std::string(); }

  private:
    std::unique_ptr<gchar, Free> ptr_;
};

}  // namespace desk::glib
