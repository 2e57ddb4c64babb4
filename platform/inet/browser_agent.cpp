/*
 * Builds a browser user agent text from a form and version numbers the caller has already chosen;
 * nothing is drawn or range-checked here, so equal choices give equal texts.
 */
#include "platform/inet/browser_agent.h"

namespace inet {

txt::Text BrowserAgentText(const AgentChoice& c, AgentStyle style) {
  const txt::Text s = style == AgentStyle::kSpaced ? u"; " : u";";
  const txt::Text clr35 = u".NET CLR 3.5.30729";
  const txt::Text webkit = u"AppleWebKit/525.19 (KHTML, like Gecko)";
  // Ends with a separator so the language follows directly: the spaced style gives "Windows; U;
  // Windows NT 5.1; ".
  const txt::Text windows = u"Windows" + s + u"U" + s + u"Windows NT 5.1" + s;
  const txt::Text mozilla = u"Mozilla/" + txt::Str(c.mozilla) + u".0";
  switch (c.form) {
    case 0:
      return mozilla + u" (" + windows + u"en" + s + u"rv:1.9.0.3) Gecko/2008092417 Firefox/3.0.3 (" + clr35 + u")";
    case 1:
      return mozilla + u" (" + windows + u"en-US) " + webkit + u" Version/3.1.2 Safari/525.21";
    case 2:
      return mozilla + u" (compatible" + s + u"MSIE " + txt::Str(c.msie) + u".0" + s + u"Windows NT 5.1" + s +
             u".NET CLR 2.0.50727" + s + u".NET CLR 3.0.4506.2152" + s + clr35 + s + u"FDM)";
    case 3:
      // The prefix is fixed in this form: c.mozilla has no effect.
      return u"Mozilla/5.0 (" + windows + u"en-US) " + webkit + u" Chrome/0.3.154.9 Safari/525.19";
    case 4:
      return mozilla + u"(" + windows + u"en-US" + s + u"rv:1.9.0.3) Gecko/2008092417 Firefox/3.0.3";
    default:
      // Negative forms land here too; opera 55 gives "Opera/9.55".
      return u"Opera/9." + txt::Str(c.opera) + u" (Windows NT 5.1" + s + u"U" + s + u"de) Presto/2.1.1";
  }
}

}  // namespace inet
