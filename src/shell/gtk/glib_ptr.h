// Owners for GLib, GTK and WebKit resources (owned.h), by the names the back end uses.
#pragma once

#include <glib-object.h>
#include <webkit2/webkit2.h>

#include "owned.h"

namespace zd {

template <class T>
using GObjectPtr = Owned<T, g_object_unref>;
using GCharPtr = Owned<char, g_free>;
using GStrvPtr = Owned<gchar*, g_strfreev>;
using GBytesPtr = Owned<GBytes, g_bytes_unref>;
using GErrorPtr = Owned<GError, g_error_free>;
using GVariantPtr = Owned<GVariant, g_variant_unref>;
using GKeyFilePtr = Owned<GKeyFile, g_key_file_free>;
using UserScriptPtr = Owned<WebKitUserScript, webkit_user_script_unref>;
using ApplicationInfoPtr = Owned<WebKitApplicationInfo, webkit_application_info_unref>;
using FeatureListPtr = Owned<WebKitFeatureList, webkit_feature_list_unref>;
// A script message's pending reply: answered once, from the main loop, then released.
using ScriptReplyPtr = Owned<WebKitScriptMessageReply, webkit_script_message_reply_unref>;

// A list of strings that GTK handed over, strings and all.
inline void free_string_list(GSList* list) {
  g_slist_free_full(list, g_free);
}
using GStringListPtr = Owned<GSList, free_string_list>;

// g_variant_get_strv's array: its strings belong to the variant, only the array itself is freed.
inline void free_borrowed_strv(const gchar** strv) {
  g_free(static_cast<gpointer>(strv));
}
using BorrowedStrvPtr = Owned<const gchar*, free_borrowed_strv>;

// Takes a new reference to a GObject that is only borrowed.
template <class T>
GObjectPtr<T> add_ref(T* object) {
  return GObjectPtr<T>(static_cast<T*>(g_object_ref(object)));
}

}  // namespace zd
