#pragma once

#include "features/auth/auth_page.h"

namespace tervanis {

// The page of "/splash", shown while a stored session is being looked at: the logo over a small busy ring.
class SplashScreen : public AuthPage
{
    Q_OBJECT
public:
    explicit SplashScreen(QWidget *parent = nullptr);
};

} // namespace tervanis
