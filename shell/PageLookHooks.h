#pragma once

namespace orv {

// Installs the page look into the shell hooks: page views are TOrvHV, pages
// begin with HtmlPageHead, control trees take the scheme and font sizes.
void InstallPageLookHooks();

}  // namespace orv
