/*
 * Turns a two-letter language code into a three-letter one by a linear search of one packed
 * string. Each word there takes six characters with its space, the last one too, and the search
 * steps by that width, so an entry of another length would misalign all that follow.
 */
#include "parsers/asf/header.hpp"

namespace kpix::asf {
namespace {

// Each word is an ISO 639-1 code followed by its bibliographic ISO 639-2 code.
constexpr std::string_view kLanguages =
    "aaaar ababk afafr sqalb amamh arara hyarm asasm aeave ayaym azaze babak eubaq bebel bnben bhbih "
    "bibis bsbos brbre bgbul mybur cacat chcha ceche zhchi cuchu cvchv kwcor cocos cscze dadan nldut "
    "dzdzo eneng eoepo etest fofao fjfij fifin frfre fyfry kageo deger gdgla gagle glglg gvglv elell "
    "gngrn guguj heheb hzher hihin hohmo huhun isice iuiku ieile iaina idind ikipk itita jvjav jajpn "
    "klkal knkan kskas kkkaz kmkhm kikik rwkin kykir kvkom kokor kjkua kukur lolao lalat lvlav lnlin "
    "ltlit lbltz mkmac mhmah mlmal mimao mrmar msmay mgmlg mtmlt momol mnmon nanau nvnav nrnbl ndnde "
    "ngndo nenep nonor nnnno nbnob nynya ococi orori omorm odosd ososs papan faper pipli plpol ptpor "
    "pspus quque rmroh rorum rnrun rurus sgsag sasan srscc hrscr sisin skslo slslv sesme smsmo snsna "
    "sdsnd sosom stsot esspa scsrd ssssw susun swswa svswe tytah tatam tttat tetel tgtgk tltgl ththa "
    "botib titir toton tntsn tstso trtur tktuk twtwi uguig ukukr ururd uzuzb vivie vovol cywel wowol "
    "xhxho yiyid yoyor zazha zuzul ";
constexpr size_t kShortCode = 2, kLongCode = 3;

}  // namespace

// For "ab" the match is at 6 and the result is characters 8 to 10, "abk". That view points into
// the table, with no terminating zero behind it. The comparison is case-sensitive.
std::string_view language_code(LanguageId id) {
  for (size_t at = 0; at < kLanguages.size(); at += kShortCode + kLongCode + 1) {
    if (kLanguages[at] == id[0] && kLanguages[at + 1] == id[1]) {
      return {&kLanguages[at + kShortCode], kLongCode};
    }
  }
  return "und";
}

}  // namespace kpix::asf
