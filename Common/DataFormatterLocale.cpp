/*
 * Turns a language tag such as "de-CH" into a small number and gives the month and weekday names
 * kept under that number. The two halves share nothing but the numbering: GetLanguageIndex returns
 * 0 to 35, and BuildTable fills a table of 36 entries whose positions mean the same languages. The
 * table is built on the first request for names and only read after that. Unknown tags and numbers
 * past the table both end at entry 0, which is English, so a lookup has no failure result. A new
 * language needs a case in the first half, its names in the second, and a larger table if its
 * number is 36 or more.
 */
#include "Common/DataFormatterLocale.h"

#include <array>

#include "Common/UnicodeTables.h"
#include "Common/Utf8.h"

namespace zel {
namespace Common {

namespace {

// Two lower-case ASCII letters as one number; any other pair never equals
// one of these.
constexpr UInt32 Pair(char a, char b) { return static_cast<UInt32>(a) << 8 | static_cast<UInt32>(b); }

// Code points above 0x7F have to be turned away before the shift, since a wide second value would
// spill into the byte of the first. For example 'd' (0x64) followed by U+0173 would give 0x6400 |
// 0x0173 = 0x6573, which is Pair('e', 's'). The value returned instead is far above what two ASCII
// letters can make.
UInt32 PairOf(UInt32 a, UInt32 b) {
  if (a > 0x7F || b > 0x7F) return 0xFFFFFFFFu;
  return a << 8 | b;
}

}  // namespace

// Reads only the first two characters as the language and, in a tag of exactly five characters,
// the last two as the region. The third character is never looked at, so "en-US" and "en_us" give
// the same result, and a three-letter tag goes by its first two letters: "deu" gives 8, as "de"
// does. Special pairs of language and region are tested before the general switch.
UInt32 GetLanguageIndex(StringRef tag) noexcept {
  // The first five characters, lower-cased, and the number of characters.
  std::array<UInt32, 5> chars{};
  // Counts characters, not bytes, and goes on past the five that are stored, because the region
  // test needs the true length of the tag.
  UInt32 count = 0;
  const char* p = tag.Data();
  std::size_t left = tag.size();
  while (left > 0) {
    UInt32 cp = 0;
    std::size_t length = DecodeUtf8(p, left, cp, Utf8Rule::e_lead_bytes);
    if (length == 0) {
      // Not UTF-8: the byte stands for itself, and is no ASCII letter.
      cp = 0xFFFD;
      // One byte must be consumed here: with a length of 0 neither p nor left would change and the
      // loop would not end.
      length = 1;
    }
    if (count < chars.size()) chars[count] = Uni::SimpleLowerCase(cp);
    ++count;
    p += length;
    // The count is unsigned, so this relies on the decoder reporting no more bytes than it was
    // given; a larger length would wrap around and the loop would read past the tag.
    left -= length;
  }
  // An empty or one-character tag has no language pair; it gets the same 0 as an unknown language.
  if (count < 2) return 0;
  const UInt32 language = PairOf(chars[0], chars[1]);
  // Longer tags count as having no region, even if one is in them: "zh-TW" gives 35, but
  // "zh-Hant-TW" has ten characters and gives 2. A region of 0 equals no pair of letters.
  const bool has_region = count == 5;
  const UInt32 region = has_region ? PairOf(chars[3], chars[4]) : 0;

  // Has to come before the general switch, where "de" returns 8 without a look at the region, so
  // "de-CH" would never reach 27. A language not listed here falls through and is treated as if it
  // had no Swiss form: "es-CH" gives 22.
  if (has_region && region == Pair('c', 'h')) {
    switch (language) {
      case Pair('d', 'e'): return 27;
      case Pair('f', 'r'): return 26;
      case Pair('e', 'n'): return 25;
      case Pair('i', 't'): return 28;
      case Pair('r', 'm'): return 29;
      default: break;
    }
  }
  // Catalan and, on the next line, Nynorsk are known only together with their region. The switch
  // below has no case for either, so plain "ca" or "nn" gives 0.
  if (has_region && region == Pair('e', 's') && language == Pair('c', 'a')) return 23;
  if (has_region && region == Pair('n', 'o') && language == Pair('n', 'n')) return 18;
  switch (language) {
    case Pair('a', 'r'): return 1;
    case Pair('z', 'h'): return has_region && region == Pair('t', 'w') ? 35 : 2;
    case Pair('n', 'l'): return 4;
    // No region counts as American. Regions other than those tested, such as that of "en-AU", give
    // 5; "en-CH" has already left with 25. BuildTable sets no names of their own for these
    // numbers, so the month and day names are the same for all of them.
    case Pair('e', 'n'):
      if (!has_region || region == Pair('u', 's')) return 32;
      if (region == Pair('u', 'k') || region == Pair('g', 'b')) return 33;
      if (region == Pair('c', 'a')) return 34;
      return 5;
    case Pair('f', 'r'): return 7;
    case Pair('h', 'e'): return 9;
    case Pair('h', 'i'): return 10;
    case Pair('h', 'u'): return 11;
    case Pair('i', 't'): return 13;
    case Pair('j', 'a'): return 14;
    case Pair('k', 'o'): return 15;
    case Pair('p', 'l'): return 19;
    case Pair('p', 't'): return 20;
    case Pair('r', 'u'): return 21;
    case Pair('e', 's'): return 22;
    case Pair('s', 'v'): return 24;
    case Pair('d', 'e'): return 8;
    case Pair('d', 'a'): return 3;
    case Pair('t', 'h'): return 30;
    // Both codes mean Indonesian: "in" is the former ISO 639 code, "id" the present one.
    case Pair('i', 'n'):
    case Pair('i', 'd'): return 12;
    case Pair('v', 'i'): return 31;
    case Pair('l', 't'): return 16;
    case Pair('n', 'b'): return 17;
    case Pair('f', 'i'): return 6;
    default: return 0;
  }
}

namespace {

// Fills the table by position, so each number used here must match the one GetLanguageIndex
// returns for that language. Some entries are copied from others, which makes the order of the
// blocks matter: a copy takes what its source holds at that moment, and later changes to the
// source do not reach it.
std::array<MonthDayNames, 36> BuildTable() {
  std::array<MonthDayNames, 36> t;
  // Every index starts as English; the languages with names replace them.
  t[0].m_months = {"January", "February", "March",     "April",   "May",      "June",
                   "July",    "August",   "September", "October", "November", "December"};
  t[0].m_months_short = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Days start with Sunday in every entry, matching SerialDateParts::weekday, where 0 is Sunday.
  // Months start with January, whereas SerialDateParts::month counts from 1.
  t[0].m_days = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  t[0].m_days_short = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  // Must run before the language blocks, since it overwrites whole entries. Numbers without a
  // block below keep these English names; besides the English variants they are 1, 9, 10, 14, 15
  // and 29, that is Arabic, Hebrew, Hindi, Japanese, Korean and Romansh.
  for (size_t i = 1; i < t.size(); ++i) t[i] = t[0];

  // Chinese.
  t[2].m_months = {"1月", "2月", "3月", "4月", "5月", "6月", "7月", "8月", "9月", "10月", "11月", "12月"};
  // Chinese has no shorter form here, so long and short months are equal.
  t[2].m_months_short = t[2].m_months;
  t[2].m_days = {"星期日", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"};
  t[2].m_days_short = {"周日", "周一", "周二", "周三", "周四", "周五", "周六"};
  // Danish.
  t[3].m_months = {"januar", "februar", "marts",     "april",   "maj",      "juni",
                   "juli",   "august",  "september", "oktober", "november", "december"};
  t[3].m_months_short = {"jan.", "feb.", "mar.", "apr.", "maj.", "jun.",
                         "jul.", "aug.", "sep.", "okt.", "nov.", "dec."};
  t[3].m_days = {"søndag", "mandag", "tirsdag", "onsdag", "torsdag", "fredag", "lørdag"};
  t[3].m_days_short = {"søn.", "man.", "tir", "ons.", "tor.", "fre.", "lør."};
  // Dutch.
  t[4].m_months = {"januari", "februari", "maart",     "april",   "mei",      "juni",
                   "juli",    "augustus", "september", "oktober", "november", "december"};
  t[4].m_months_short = {"ene", "feb", "mrt", "apr", "mei", "jun", "jul", "aug", "sep", "okt", "nov", "dec"};
  t[4].m_days = {"zondag", "maandag", "dinsdag", "woensdag", "donderdag", "vrijdag", "zaterdag"};
  t[4].m_days_short = {"zo", "ma", "di", "wo", "do", "vr", "za"};
  // Finnish.
  t[6].m_months = {"tammikuu", "helmikuu", "maaliskuu", "huhtikuu", "toukokuu",  "kesäkuu",
                   "heinäkuu", "elokuu",   "syyskuu",   "lokakuu",  "marraskuu", "joulukuu"};
  t[6].m_months_short = {"tammi", "helmi", "maalis", "huhti", "touko",  "kesä",
                         "heinä", "elo",   "syys",   "loka",  "marras", "joulu"};
  t[6].m_days = {"sunnuntai", "maanantai", "tiistai", "keskiviikko", "torstai", "perjantai", "lauantai"};
  t[6].m_days_short = {"su", "ma", "ti", "ke", "to", "pe", "la"};
  // French.
  t[7].m_months = {"janvier", "février", "mars",      "avril",   "mai",      "juin",
                   "juillet", "août",    "septembre", "octobre", "novembre", "décembre"};
  // A full stop marks a word that was cut; mars, mai, juin and août are written whole and have
  // none.
  t[7].m_months_short = {"janv.", "févr.", "mars",  "avr.", "mai",  "juin",
                         "juil.", "août",  "sept.", "oct.", "nov.", "déc."};
  t[7].m_days = {"dimanche", "lundi", "mardi", "mercredi", "jeudi", "vendredi", "samedi"};
  t[7].m_days_short = {"dim.", "lun.", "mar.", "mer.", "jeu.", "ven.", "sam."};
  // German.
  t[8].m_months = {"Januar", "Februar", "März",      "April",   "Mai",      "Juni",
                   "Juli",   "August",  "September", "Oktober", "November", "Dezember"};
  t[8].m_months_short = {"Jan", "Feb", "Mrz", "Apr", "Mai", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
  t[8].m_days = {"Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"};
  t[8].m_days_short = {"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"};
  // Hungarian.
  t[11].m_months = {"január", "február",   "március",    "április", "május",    "június",
                    "július", "augusztus", "szeptember", "október", "november", "december"};
  t[11].m_months_short = {"jan", "febr", "márc", "ápr", "máj", "jún", "júl", "aug", "szept", "okt", "nov", "dec"};
  t[11].m_days = {"vasárnap", "hétfő", "kedd", "szerda", "csütörtök", "péntek", "szombat"};
  // Short names differ in length, here from one to three letters, so no fixed width can be assumed
  // for them.
  t[11].m_days_short = {"V", "H", "K", "Sze", "Cs", "P", "Szo"};
  // Indonesian.
  t[12].m_months = {"Januari", "Februari", "Maret",     "April",   "Mei",      "Juni",
                    "Juli",    "Agustus",  "September", "Oktober", "November", "Desember"};
  t[12].m_months_short = {"Jan", "Peb", "Mrt", "Apr", "Mei", "Juni", "Juli", "Ag", "Sept", "Okt", "Nop", "Des"};
  t[12].m_days = {"Minggu", "Senin", "Selasa", "Rabu", "Kamis", "Jumat", "Sabtu"};
  t[12].m_days_short = {"Min", "Sen", "Sel", "Rab", "Rab", "Jum", "Sab"};
  // Italian.
  t[13].m_months = {"gennaio", "febbraio", "marzo",     "aprile",  "maggio",   "giugno",
                    "luglio",  "agosto",   "settembre", "ottobre", "novembre", "dicembre"};
  t[13].m_months_short = {"gen", "feb", "mar", "apr", "mag", "giu", "lug", "ago", "set", "ott", "nov", "dic"};
  t[13].m_days = {"domenica", "lunedì", "martedì", "mercoledì", "giovedì", "venerdì", "sabato"};
  t[13].m_days_short = {"dom", "lun", "mar", "mer", "gio", "ven", "sab"};
  // Lithuanian.
  t[16].m_months = {"sausis", "vasaris",   "kovas",    "balandis", "gegužė",    "birželis",
                    "liepa",  "rugpjūtis", "rugsėjis", "spalis",   "lapkritis", "gruodis"};
  t[16].m_months_short = {"Sau.", "Vas.",  "Kov.",  "Bal.",  "Geg.",   "Bir.",
                          "Lie.", "Rugp.", "Rugs.", "Spal.", "Lapkr.", "Gruo."};
  t[16].m_days = {"sekmadienis",  "pirmadienis",  "antradienis", "trečiadienis",
                  "ketvirtadienis", "penktadienis", "šeštadienis"};
  t[16].m_days_short = {"St.", "Pt.", "At.", "Tt.", "Kt.", "Pt.", "Št."};
  // Norwegian Bokmål.
  t[17].m_months = {"januar", "februar", "mars",      "april",   "mai",      "juni",
                    "juli",   "august",  "september", "oktober", "november", "desember"};
  t[17].m_months_short = {"jan.", "feb.", "mar.", "apr.", "mai.", "jun.",
                          "jul.", "aug.", "sep.", "okt.", "nov.", "dec."};
  // Takes the Danish day names, so entry 3 must be filled first, and an edit to the Danish days
  // changes Bokmål as well.
  t[17].m_days = t[3].m_days;
  t[17].m_days_short = t[3].m_days_short;
  // Norwegian Nynorsk.
  t[18].m_months = t[17].m_months;
  // Nynorsk shares its months with Bokmål and differs only in the days set below.
  t[18].m_months_short = t[17].m_months_short;
  t[18].m_days = {"sundåg", "måndag", "tysdag", "onsdag", "torsdag", "fredag", "laurdag"};
  t[18].m_days_short = {"su.", "må.", "ty.", "on.", "to.", "fr.", "la."};
  // Polish.
  t[19].m_months = {"stycznia", "lutego",   "marca",    "kwietnia",     "maja",      "czerwca",
                    "lipca",    "sierpnia", "września", "października", "listopada", "grudnia"};
  // The full months above are in the genitive, as Polish writes them after a day number ("1
  // stycznia"); the short forms carry no case ending.
  t[19].m_months_short = {"sty", "lut", "mar", "kwi", "maj", "cze", "lip", "sie", "wrz", "paź", "lis", "gru"};
  t[19].m_days = {"niedziela", "poniedziałek", "wtorek", "środa", "czwartek", "piątek", "sobota"};
  t[19].m_days_short = {"niedz.", "pon.", "wt.", "śr.", "czw.", "pt.", "sob."};
  // Portuguese.
  t[20].m_months = {"janeiro", "fevereiro", "março",    "abril",   "maio",     "junho",
                    "julho",   "agosto",    "setembro", "outubro", "novembro", "dezembro"};
  t[20].m_months_short = {"jan", "fev", "mar", "abr", "mai", "jun", "jul", "ago", "set", "out", "nov", "dez"};
  t[20].m_days = {"domingo",      "segunda-feira", "terça-feira", "quarta-feira",
                  "quinta-feira", "sexta-feira",   "sábado"};
  t[20].m_days_short = {"dom", "seg", "ter", "qua", "qui", "sex", "sáb"};
  // Russian.
  t[21].m_months = {"Январь", "Февраль", "Марта",    "Апрель",  "Май",    "Июнь",
                    "Июль",   "Август",  "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};
  t[21].m_months_short = {"янв", "фев", "мар", "апр", "май", "июн", "июл", "авг", "сен", "окт", "ноя", "дек"};
  t[21].m_days = {"Воскресенье", "Понедельник", "Вторник", "Среда", "Четверг", "Пятница", "Суббота"};
  t[21].m_days_short = {"вс", "пн", "вт", "ср", "чт", "пт", "сб"};
  // Spanish.
  t[22].m_months = {"enero", "febrero", "marzo",      "abril",   "mayo",      "junio",
                    "julio", "agosto",  "septiembre", "octubre", "noviembre", "diciembre"};
  t[22].m_months_short = {"ene", "feb", "mar", "abr", "may", "jun", "jul", "ago", "sep", "oct", "nov", "dic"};
  t[22].m_days = {"domingo", "lunes", "martes", "miércoles", "jueves", "viernes", "sábado"};
  t[22].m_days_short = {"dom", "lun", "mar", "mié", "jue", "vie", "sáb"};
  // Catalan.
  t[23].m_months = {"gener",  "febrer", "març",     "abril",   "maig",     "juny",
                    "juliol", "agost",  "setembre", "octubre", "novembre", "desembre"};
  t[23].m_months_short = {"gen.", "feb.", "març", "abr.", "maig", "juny",
                          "jul.", "ag.",  "set.", "oct.", "nov.", "des."};
  t[23].m_days = {"diumenge", "dilluns", "dimarts", "dimecres", "dijous", "divendres", "dissabte"};
  t[23].m_days_short = {"dg.", "di.", "dt.", "dc.", "dj.", "dv.", "ds."};
  // Swedish.
  t[24].m_months = {"januari", "februari", "mars",      "april",   "maj",      "juni",
                    "juli",    "augusti",  "september", "oktober", "november", "december"};
  t[24].m_months_short = {"jan", "febr", "mars", "april", "maj", "juni", "juli", "aug", "sept", "okt", "nov", "dec"};
  t[24].m_days = {"söndag", "måndag", "tisdag", "onsdag", "torsdag", "fredag", "lördag"};
  t[24].m_days_short = {"sön", "mån", "tis", "ons", "tor", "fre", "lör"};
  // French, German and Italian of Switzerland.
  t[26] = t[7];
  t[27] = t[8];
  // Replaces only the short months of the copied German entry, and only March differs: "Mär"
  // instead of "Mrz". It has to follow the copy, which would otherwise overwrite it.
  t[27].m_months_short = {"Jan", "Feb", "Mär", "Apr", "Mai", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
  t[28] = t[13];
  // Thai.
  t[30].m_months = {"มกราคม",  "กุมภาพันธ์", "มีนาคม",  "เมษายน", "พฤษภาคม",   "มิถุนายน",
                    "กรกฎาคม", "สิงหาคม",  "กันยายน", "ตุลาคม", "พฤศจิกายน", "ธันวาคม"};
  t[30].m_months_short = {"ม.ค.", "ก.พ.", "มี.ค.", "เม.ย.", "พ.ค.", "มิ.ย.",
                          "ก.ค.", "ส.ค.", "ก.ย.", "ต.ค.", "พ.ย.", "ธ.ค."};
  t[30].m_days = {"วันอาทิตย์", "วันจันทร์", "วันอังคาร", "วันพุธ", "วันพฤหัสบดี", "วันศุกร์", "วันเสาร์"};
  t[30].m_days_short = {"อา.", "จ.", "อ.", "พ.", "พฤ.", "ศ.", "ส."};
  // Vietnamese.
  t[31].m_months = {"Tháng Một", "Tháng Hai", "Tháng Ba",   "Tháng Tư",       "Tháng Năm",      "Tháng Sáu",
                    "Tháng Bảy", "Tháng Tám", "Tháng Chín", "Tháng Mười", "Tháng Mười Một", "Tháng Mười Hai"};
  t[31].m_months_short = {"Tháng 1", "Tháng 2", "Tháng 3", "Tháng 4",  "Tháng 5",  "Tháng 6",
                          "Tháng 7", "Tháng 8", "Tháng 9", "Tháng 10", "Tháng 11", "Tháng 12"};
  t[31].m_days = {"Chủ Nhật", "Thứ Hai", "Thứ Ba", "Thứ Tư", "Thứ Năm", "Thứ Sáu", "Thứ Bảy"};
  // The digit is one more than the weekday number: Monday is weekday 1 and "T2", Saturday is 6 and
  // "T7".
  t[31].m_days_short = {"CN", "T2", "T3", "T4", "T5", "T6", "T7"};
  // Chinese of Taiwan.
  t[35] = t[2];
  // Months and long day names stay those of entry 2; only the short days change, to the
  // traditional character 週.
  t[35].m_days_short = {"週日", "週一", "週二", "週三", "週四", "週五", "週六"};
  return t;
}

}  // namespace

// Accepts any number: 35 gives the last entry, 36 and above give entry 0. The reference points
// into a static table, so it stays valid after the call and costs no copy.
const MonthDayNames& GetMonthDayNamesRef(UInt32 language_index) {
  // Built once, on the first call; the language guarantees that threads arriving at the same time
  // wait for that one construction.
  static const std::array<MonthDayNames, 36> table = BuildTable();
  return table[language_index < table.size() ? language_index : 0];
}

// Copies the whole entry on every call, for callers that want a record of their own;
// GetMonthDayNamesRef avoids that cost when names are only read.
MonthDayNames GetMonthDayNames(UInt32 language_index) { return GetMonthDayNamesRef(language_index); }

}  // namespace Common
}  // namespace zel
