/*
 * Exercises the open dialog and the clipboard against real GTK, with and without a display. The
 * dialog call does not return until it is answered, so a timer is started first and plays the user
 * from inside GTK's event loop: it finds the dialog, notes its look, selects files and responds.
 * The clipboard tests put pixels on and read them back as another program would. What the timer
 * saw is kept in one structure that the test checks afterwards.
 */
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "files/base64.h"
#include "files/clipboard_image.h"
#include "platform/clipboard_put.h"
#include "platform/open_dialog.h"
#include "support/desktop_session.h"
#include "support/file_helpers.h"
#include "support/png_maker.h"

namespace mqdz::platform {
namespace {

using files::testing::TempDir;
using Paths = std::vector<std::string>;

// These run in a process where GTK was never initialised, as CTest runs each test alone.
TEST(WithoutDisplay, TheDialogCannotBeShown) {
  if (gdk_display_get_default() != nullptr) GTEST_SKIP() << "GTK already has a display here";
  const Expected<Paths> paths = openImageFilesDialog(nullptr);
  ASSERT_FALSE(paths.ok());
  EXPECT_EQ(paths.error(), "打开文件对话框失败: cannot open display");
}

TEST(WithoutDisplay, TheClipboardCannotBeOpened) {
  if (gdk_display_get_default() != nullptr) GTEST_SKIP() << "GTK already has a display here";
  // One RGBA pixel for a picture of 1 by 1, so the arguments are valid and only the missing
  // display can cause the failure.
  const Bytes pixel = {1, 2, 3, 4};
  const Status put = putImageOnClipboard(pixel, 1, 1);
  ASSERT_FALSE(put.ok());
  EXPECT_EQ(put.error(), "打开剪贴板失败");
}

class GtkServices : public ::testing::Test {
 protected:
  // A skip in SetUp also keeps the test body from running, so the tests below can count on a
  // display.
  void SetUp() override {
    if (!testing::gtkWithDisplay()) GTEST_SKIP() << "no X display and no Xvfb";
  }
};

// Plays the user: waits for the open dialog, notes what it looks like, picks files and answers.
struct DialogUser {
  std::string folder;
  std::size_t picks = 0;  // how many listed files to select (all) before answering
  int response = GTK_RESPONSE_ACCEPT;

  bool seen = false;
  std::string title{};
  GtkWindow* owner = nullptr;
  bool multiple = false;
  bool modal = false;
  Paths filterNames{};
  std::vector<bool> filterAccepts{};  // for kFilterProbes
  int ticks = 0;
};

// Mixed capitals test that the filter ignores case, and "h.png.bak" that it looks at the end of
// the name. The expected answers further down follow this order.
const Paths kFilterProbes = {"a.png", "B.PNG", "c.jpg",     "d.JPEG", "e.gif",
                             "f.Svg", "g.txt", "h.png.bak", "i.webp"};

GtkFileChooserDialog* openDialog() {
  GList* windows = gtk_window_list_toplevels();
  GtkFileChooserDialog* found = nullptr;
  for (GList* item = windows; item != nullptr; item = item->next) {
    // Only a visible dialog counts; one that exists but is not shown yet, or is already hidden, is
    // passed over.
    if (GTK_IS_FILE_CHOOSER_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data))) {
      found = GTK_FILE_CHOOSER_DIALOG(item->data);
    }
  }
  // Frees the list alone, since the windows in it belong to GTK.
  g_list_free(windows);
  return found;
}

void noteDialog(DialogUser& user, GtkFileChooserDialog* dialog) {
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  user.seen = true;
  user.title = gtk_window_get_title(GTK_WINDOW(dialog));
  user.owner = gtk_window_get_transient_for(GTK_WINDOW(dialog));
  user.multiple = gtk_file_chooser_get_select_multiple(chooser);
  user.modal = gtk_window_get_modal(GTK_WINDOW(dialog));
  GSList* filters = gtk_file_chooser_list_filters(chooser);
  for (GSList* item = filters; item != nullptr; item = item->next) {
    GtkFileFilter* filter = GTK_FILE_FILTER(item->data);
    user.filterNames.push_back(gtk_file_filter_get_name(filter));
    for (const std::string& name : kFilterProbes) {
      GtkFileFilterInfo info{};
      // Tells the filter which fields are filled in. Only the display name is, so the answers rest
      // on the name and need no real file.
      info.contains = static_cast<GtkFileFilterFlags>(GTK_FILE_FILTER_DISPLAY_NAME);
      info.display_name = name.c_str();
      user.filterAccepts.push_back(gtk_file_filter_filter(filter, &info));
    }
  }
  g_slist_free(filters);
  // GTK loads a folder in the background, so the files are not listed yet when this returns.
  // Selecting them is left to later ticks.
  gtk_file_chooser_set_current_folder(chooser, user.folder.c_str());
}

void collectTreeViews(GtkWidget* widget, gpointer found) {
  if (GTK_IS_TREE_VIEW(widget))
    static_cast<std::vector<GtkTreeView*>*>(found)->push_back(GTK_TREE_VIEW(widget));
  // Unlike gtk_container_foreach, forall also visits a container's internal children, which is
  // where the dialog keeps its parts. The function passes itself on, so the whole tree is
  // searched.
  if (GTK_IS_CONTAINER(widget))
    gtk_container_forall(GTK_CONTAINER(widget), collectTreeViews, found);
}

// Selects every file the dialog lists, as Ctrl+A does (GTK's select_filename keeps only the
// last file of several, as it moves the cursor), and answers how many are selected.
std::size_t pickAllListed(GtkFileChooserDialog* dialog) {
  std::vector<GtkTreeView*> views;
  collectTreeViews(GTK_WIDGET(dialog), &views);
  for (GtkTreeView* view : views) {
    GtkTreeSelection* selection = gtk_tree_view_get_selection(view);
    // Lists that allow a single row at most are left alone, since GTK refuses to select all in
    // them.
    if (gtk_tree_selection_get_mode(selection) == GTK_SELECTION_MULTIPLE) {
      gtk_tree_selection_select_all(selection);
    }
  }
  // Counts what the dialog itself would return, not the rows marked. Both the list and the names
  // in it belong to the caller.
  GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
  const std::size_t count = g_slist_length(names);
  g_slist_free_full(names, g_free);
  return count;
}

// One step of the user every tick: wait for the dialog, note it, select the files, answer.
// G_SOURCE_CONTINUE asks for another tick, and G_SOURCE_REMOVE ends the timer once a response was
// sent.
gboolean actAsUser(gpointer data) {
  auto& user = *static_cast<DialogUser*>(data);
  GtkFileChooserDialog* dialog = openDialog();
  // A guard against hanging when the dialog never behaves: give up and close it.
  if (++user.ticks > 3000) {
    if (dialog != nullptr) gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    return dialog == nullptr ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
  }
  if (dialog == nullptr) return G_SOURCE_CONTINUE;
  if (!user.seen) {
    noteDialog(user, dialog);
    return G_SOURCE_CONTINUE;
  }
  // Tried again on each tick until enough files are listed, because the folder may still be
  // loading. With picks at 0 the dialog is answered without a selection.
  if (user.picks > 0 && pickAllListed(dialog) < user.picks) return G_SOURCE_CONTINUE;
  gtk_dialog_response(GTK_DIALOG(dialog), user.response);
  return G_SOURCE_REMOVE;
}

// The timer has to be set before the dialog opens, because the call below blocks. It keeps a
// pointer to user, which therefore has to live until the dialog is answered.
Expected<Paths> runDialog(DialogUser& user, GtkWindow* parent) {
  g_timeout_add(10, actAsUser, &user);
  return openImageFilesDialog(reinterpret_cast<NativeWindow*>(parent));
}

TEST_F(GtkServices, TheOpenDialogAnswersThePickedFiles) {
  TempDir dir;
  // The filter hides the text file, so selecting everything listed picks the two images.
  for (const char* name : {"a.png", "B.JPG", "notes.txt"})
    files::testing::writeFile(dir / name, "x");
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // The window must be visible to become the dialog's owner; the test with a hidden one shows the
  // other case.
  gtk_widget_show(window);
  DialogUser user{.folder = dir.path(), .picks = 2};
  const Expected<Paths> paths = runDialog(user, GTK_WINDOW(window));
  ASSERT_TRUE(paths.ok()) << paths.error();
  // Sorted because the order of the selection is not part of the check. Capitals come before small
  // letters in byte order, so "B.JPG" stands first.
  Paths sorted = *paths;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (Paths{dir / "B.JPG", dir / "a.png"}));

  EXPECT_EQ(user.title, "选择图片文件");
  EXPECT_EQ(user.owner, GTK_WINDOW(window));
  EXPECT_TRUE(user.multiple);
  EXPECT_TRUE(user.modal);
  EXPECT_EQ(user.filterNames, Paths{"图片文件 (*.png, *.jpg, *.jpeg, *.gif, *.svg)"});
  // The six names with a listed ending pass in either case; "g.txt", "h.png.bak" and "i.webp" do
  // not.
  EXPECT_EQ(user.filterAccepts,
            (std::vector<bool>{true, true, true, true, true, true, false, false, false}));
  // The dialog must be gone or hidden once the call has returned.
  EXPECT_EQ(openDialog(), nullptr);
  gtk_widget_destroy(window);
}

TEST_F(GtkServices, CancellingOrClosingTheDialogAnswersAnEmptyList) {
  TempDir dir;
  files::testing::writeFile(dir / "a.png", "x");
  for (const int response : {GTK_RESPONSE_CANCEL, GTK_RESPONSE_DELETE_EVENT}) {
    // A file is selected before the refusal, so an empty answer shows that the selection was
    // dropped and not that there was none.
    DialogUser user{.folder = dir.path(), .picks = 1, .response = response};
    const Expected<Paths> paths = runDialog(user, nullptr);
    ASSERT_TRUE(paths.ok()) << paths.error();
    EXPECT_TRUE(paths->empty()) << response;
    EXPECT_TRUE(user.seen);
  }
}

TEST_F(GtkServices, AHiddenWindowDoesNotOwnTheDialog) {
  TempDir dir;
  GtkWidget* hidden = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // The window exists but was never shown. The dialog still has to open, only without an owner.
  DialogUser user{.folder = dir.path(), .response = GTK_RESPONSE_CANCEL};
  ASSERT_TRUE(runDialog(user, GTK_WINDOW(hidden)).ok());
  EXPECT_TRUE(user.seen);
  EXPECT_EQ(user.owner, nullptr);
  gtk_widget_destroy(hidden);
}

Bytes pixelsOf(GdkPixbuf* pixbuf) {
  Bytes out;
  const int width = gdk_pixbuf_get_width(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* data = gdk_pixbuf_get_pixels(pixbuf);
  for (int y = 0; y < gdk_pixbuf_get_height(pixbuf); ++y) {
    // Copies the visible part of each row, because a pixbuf may pad its rows up to the stride. It
    // counts 4 bytes a pixel, so the pixbuf needs an alpha channel.
    out.insert(out.end(), data + y * stride, data + y * stride + width * 4);
  }
  return out;
}

Paths targetNames(GtkClipboard* clipboard) {
  GdkAtom* targets = nullptr;
  gint count = 0;
  Paths names;
  // No targets gives an empty list, and the searches in it then fail by themselves.
  if (!gtk_clipboard_wait_for_targets(clipboard, &targets, &count)) return names;
  for (gint i = 0; i < count; ++i) {
    gchar* name = gdk_atom_name(targets[i]);
    names.push_back(name);
    g_free(name);
  }
  g_free(targets);
  return names;
}

TEST_F(GtkServices, TheClipboardOffersTheDecodedImageForPasting) {
  // The pixels include half and full transparency, with colour 1, 2, 3 under an alpha of 0. The
  // round trip has to return all 24 bytes unchanged, which fails if alpha is multiplied into the
  // colour on the way.
  const Bytes png = files::testing::makePng(
      {.width = 3,
       .height = 2,
       .rows = {
           files::testing::rgbaRow({{255, 0, 0, 255}, {0, 255, 0, 128}, {1, 2, 3, 0}}),
           files::testing::rgbaRow({{10, 20, 30, 40}, {255, 255, 255, 255}, {0, 0, 0, 255}})}});
  // Takes the same path as a copy from the page: PNG as base64 text, decoded to RGBA and only then
  // put on the clipboard.
  const Expected<files::RgbaImage> image = files::decodeClipboardPng(encodeBase64(png));
  ASSERT_TRUE(image.ok()) << image.error();
  const Bytes& rgba = image->rgba;
  ASSERT_TRUE(putImageOnClipboard(rgba, image->width, image->height).ok());

  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  // Other programs find the image through the X server's owner of the selection.
  EXPECT_NE(gdk_selection_owner_get(GDK_SELECTION_CLIPBOARD), nullptr);
  const Paths targets = targetNames(clipboard);
  EXPECT_NE(std::find(targets.begin(), targets.end(), "image/png"), targets.end());
  EXPECT_NE(std::find(targets.begin(), targets.end(), "image/bmp"), targets.end());
  GdkPixbuf* pasted = gtk_clipboard_wait_for_image(clipboard);
  ASSERT_NE(pasted, nullptr);
  EXPECT_EQ(gdk_pixbuf_get_width(pasted), 3);
  EXPECT_EQ(gdk_pixbuf_get_height(pasted), 2);
  ASSERT_TRUE(gdk_pixbuf_get_has_alpha(pasted));
  EXPECT_EQ(pixelsOf(pasted), rgba);
  g_object_unref(pasted);

  // A second copy replaces the first.
  const Bytes blue = {0, 0, 255, 255};
  ASSERT_TRUE(putImageOnClipboard(blue, 1, 1).ok());
  pasted = gtk_clipboard_wait_for_image(clipboard);
  ASSERT_NE(pasted, nullptr);
  EXPECT_EQ(pixelsOf(pasted), blue);
  g_object_unref(pasted);
}

TEST_F(GtkServices, ABitmapGtkCannotHoldOrPixelsThatDoNotFitAreRefused) {
  // Rows longer than GTK can address: no bitmap can be made for them.
  const Status tooWide = putImageOnClipboard({}, INT_MAX / 2, 1);
  ASSERT_FALSE(tooWide.ok());
  EXPECT_EQ(tooWide.error(), "分配剪贴板内存失败: " + std::string(std::strerror(ENOMEM)));
  // A picture of 1 by 1 needs 4 bytes, so 3 must be refused before anything reads past the end.
  const Bytes threeBytes = {1, 2, 3};
  const Status mismatch = putImageOnClipboard(threeBytes, 1, 1);
  ASSERT_FALSE(mismatch.ok());
  EXPECT_EQ(mismatch.error(), "写入剪贴板失败");
}

}  // namespace
}  // namespace mqdz::platform
