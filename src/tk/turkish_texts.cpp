/*
 * Installs a Turkish message catalogue for Tk's built-in dialogs from a fixed table of English and
 * Turkish pairs, using one msgcat call. add_turkish_texts flattens the table into a single list of
 * alternating keys and translations. It runs ::msgcat::mcmset inside the ::tk namespace, because
 * msgcat keeps a separate catalogue for each namespace. Each text reaches Tcl as a word of its
 * own, so nothing in the table is parsed as script.
 */
#include "tk/turkish_texts.hpp"

namespace lumastra::tk::detail {
namespace {

// Tk's own texts (file dialog, message box buttons, colour and font choosers, console) under
// their English keys, with "&" before the letter that Alt takes.
constexpr const char* kTexts[][2] = {
    {"&Abort", "&Durdur"},
    {"&About...", "&Hakkında..."},
    {"All Files", "Tüm Dosyalar"},
    {"Application Error", "Uygulama Hatası"},
    {"&Apply", "&Uygula"},
    {"Bold", "Kalın"},
    {"Bold Italic", "Kalın İtalik"},
    {"&Blue", "&Mavi"},
    {"Cancel", "İptal"},
    {"&Cancel", "&İptal"},
    {"Cannot change to the directory \"%1$s\".\nPermission denied.", "\"%1$s\" klasörüne geçilemiyor.\nİzin yok."},
    {"Choose Directory", "Klasör Seçin"},
    {"Cl&ear", "&Temizle"},
    {"&Clear Console", "Konsolu &Temizle"},
    {"Color", "Renk"},
    {"Console", "Konsol"},
    {"&Copy", "&Kopyala"},
    {"Cu&t", "&Kes"},
    {"&Delete", "&Sil"},
    {"Details >>", "Ayrıntılar >>"},
    {"Directory \"%1$s\" does not exist.", "\"%1$s\" klasörü bulunamadı."},
    {"&Directory:", "&Klasör:"},
    {"&Edit", "&Düzen"},
    {"Effects", "Efektler"},
    {"Error: %1$s", "Hata: %1$s"},
    {"E&xit", "Çı&kış"},
    {"&File", "&Dosya"},
    {"File \"%1$s\" already exists.\nDo you want to overwrite it?",
     "\"%1$s\" dosyası zaten var.\nÜzerine yazılsın mı?"},
    {"File \"%1$s\" already exists.\n\n", "\"%1$s\" dosyası zaten var.\n\n"},
    {"File \"%1$s\" does not exist.", "\"%1$s\" dosyası bulunamadı."},
    {"File &name:", "Dosya &adı:"},
    {"File &names:", "Dosya &adları:"},
    {"Files of &type:", "Dosya &türü:"},
    {"Fi&les:", "&Dosyalar:"},
    {"&Filter", "&Süz"},
    {"Fil&ter:", "&Süzgeç:"},
    {"Font", "Yazı Tipi"},
    {"&Font:", "&Yazı tipi:"},
    {"Font st&yle:", "Yazı &biçimi:"},
    {"&Green", "&Yeşil"},
    {"&Help", "&Yardım"},
    {"Hi", "Merhaba"},
    {"&Hide Console", "Konsolu &Gizle"},
    {"&Ignore", "&Yok Say"},
    {"Invalid file name \"%1$s\".", "Geçersiz dosya adı: \"%1$s\"."},
    {"Italic", "İtalik"},
    {"Log Files", "Günlük Dosyaları"},
    {"&No", "&Hayır"},
    {"&OK", "&Tamam"},
    {"OK", "Tamam"},
    {"Ok", "Tamam"},
    {"Open", "Aç"},
    {"&Open", "&Aç"},
    {"Open Multiple Files", "Birden Çok Dosya Aç"},
    {"P&aste", "&Yapıştır"},
    {"&Quit", "Çı&k"},
    {"&Red", "&Kırmızı"},
    {"Regular", "Normal"},
    {"Replace existing file?", "Var olan dosyanın yerine yazılsın mı?"},
    {"&Retry", "&Yeniden Dene"},
    {"Sample", "Örnek"},
    {"&Save", "&Kaydet"},
    {"Save As", "Farklı Kaydet"},
    {"Save To Log", "Günlüğe Kaydet"},
    {"Select Log File", "Günlük Dosyası Seçin"},
    {"Select a file to source", "Çalıştırılacak dosyayı seçin"},
    {"&Selection:", "&Seçim:"},
    {"&Size:", "&Boyut:"},
    {"Show &Hidden Directories", "&Gizli klasörleri göster"},
    {"Show &Hidden Files and Directories", "&Gizli dosya ve klasörleri göster"},
    {"Skip Messages", "İletileri Atla"},
    {"&Source...", "&Çalıştır..."},
    {"Stri&keout", "Üstü &çizili"},
    {"Tcl Scripts", "Tcl Betikleri"},
    {"Tcl for Windows", "Windows için Tcl"},
    {"Text Files", "Metin Dosyaları"},
    {"&Underline", "&Altı çizili"},
    {"&Yes", "&Evet"},
    {"abort", "durdur"},
    {"blue", "mavi"},
    {"cancel", "iptal"},
    {"extension", "uzantı"},
    {"extensions", "uzantılar"},
    {"green", "yeşil"},
    {"ignore", "yok say"},
    {"ok", "tamam"},
    {"red", "kırmızı"},
    {"retry", "yeniden dene"},
    {"yes", "evet"},
};

}  // namespace

// Builds 2N words for N pairs, each English key followed by its translation; the first pair gives
// "&Abort", "&Durdur". A key must match Tk's own text byte for byte, including "&" and "%1$s".
// msgcat returns an unmatched key unchanged, so a key that drifts leaves that text in English
// without any error.
void add_turkish_texts(InterpCore& core) {
  Word::List pairs;
  // The order matters: mcmset reads its list as source, translation, source, translation, so
  // swapping the two entries would make the Turkish texts the keys.
  for (const auto& [english, turkish] : kTexts) {
    pairs.emplace_back(english);
    pairs.emplace_back(turkish);
  }
  // The mcmset command is a single list word. namespace eval therefore runs it as one command
  // whose words are exactly these elements, with "tr" as the locale and all the pairs as one
  // argument.
  const Word words[] = {"namespace", "eval", "::tk", Word::List{"::msgcat::mcmset", "tr", std::move(pairs)}};
  // Issued for the root window ".". The words contain no callbacks or pictures, so the call leaves
  // nothing for that window to own.
  core.call(".", words, std::size(words));
}

}  // namespace lumastra::tk::detail
