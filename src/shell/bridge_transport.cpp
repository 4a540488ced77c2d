/*
 * Carries messages between the page and the host in both directions. A page call arrives with a
 * reply object, its text goes to shell.onMessage, and the answer comes back through a callback
 * that hops to the main thread before it touches WebKit. Host events travel the other way as a
 * script call to window.__host.emit, also queued to the main thread.
 */
#include <spdlog/spdlog.h>

#include <string>

#include "base/translate.h"
#include "shell/shell_state.h"

namespace mqdz::shell {
namespace {

constexpr const char* kHandlerName = "mqdz";

// One page call awaiting its answer. Created and released on the main thread; the call's
// thread only carries it.
struct PendingReply {
  // Both pointers own a reference until settle drops it, and are null afterwards.
  WebKitScriptMessageReply* reply;
  JSCContext* context;
};

// Answers a page call once; later calls find a null reply and do nothing. The check has no lock,
// so this must run on the main thread. PendingReply has no destructor, so the references are
// released only here.
void settle(const std::shared_ptr<PendingReply>& pending, const std::string& text) {
  if (pending->reply == nullptr) return;  // settled already
  g_autoptr(JSCValue) value = jsc_value_new_string(pending->context, text.c_str());
  webkit_script_message_reply_return_value(pending->reply, value);
  webkit_script_message_reply_unref(pending->reply);
  g_object_unref(pending->context);
  pending->reply = nullptr;
  pending->context = nullptr;
}

std::string messageText(JSCValue* value) {
  // The page posts JSON text; an object posted directly is read as JSON all the same.
  g_autofree char* text =
      jsc_value_is_string(value) ? jsc_value_to_string(value) : jsc_value_to_json(value, 0);
  // jsc_value_to_json can give null for a value without a JSON form, and a std::string must not be
  // built from null.
  return text != nullptr ? text : "";
}

gboolean onScriptMessage(WebKitUserContentManager*, JSCValue* value,
                         WebKitScriptMessageReply* reply, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  auto pending = std::make_shared<PendingReply>(
      PendingReply{webkit_script_message_reply_ref(reply),
                   JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)))});
  // Copies of this callback share one PendingReply, so whichever is called first decides the
  // answer.
  Reply settleLater = [pending](std::string text) {
    postToMain([pending, text = std::move(text)] { settle(pending, text); });
  };
  if (!shell->onMessage) {
    // Neither language's text needs escaping in JSON.
    settle(pending, std::string(R"({"ok":false,"error":")") + _("后端未就绪") + "\"}");
    return TRUE;
  }
  shell->onMessage(messageText(value), std::move(settleLater));
  // TRUE tells WebKit that the reply is taken care of, even when it comes later; the reference
  // taken above keeps it valid until then.
  return TRUE;
}

}  // namespace

void installBridge(Shell& shell) {
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(shell.view);
  // Connected before the name is registered, so that no message can arrive without a listener. The
  // part after "::" limits the signal to this handler name.
  g_signal_connect(content,
                   (std::string("script-message-with-reply-received::") + kHandlerName).c_str(),
                   G_CALLBACK(onScriptMessage), &shell);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kHandlerName,
                                                                         nullptr);
}

void emit(const std::shared_ptr<Shell>& shell, std::string name, std::string payloadJson) {
  postToMain([shell, name = std::move(name), payload = std::move(payloadJson)] {
    if (shell->view == nullptr) return;  // the window has closed
    GVariantBuilder args;
    g_variant_builder_init(&args, G_VARIANT_TYPE_VARDICT);
    // Name and payload go in as arguments, not as script text, so they need no escaping. The page
    // receives the payload as a string of JSON.
    g_variant_builder_add(&args, "{sv}", "name", g_variant_new_string(name.c_str()));
    g_variant_builder_add(&args, "{sv}", "payload", g_variant_new_string(payload.c_str()));
    // An event sent before the page has set window.__host is dropped silently.
    webkit_web_view_call_async_javascript_function(
        shell->view, "window.__host && window.__host.emit(name, payload)", -1,
        g_variant_builder_end(&args), nullptr, nullptr, nullptr, nullptr, nullptr);
  });
}

}  // namespace mqdz::shell
