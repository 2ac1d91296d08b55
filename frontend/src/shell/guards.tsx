// Route guards: the signed-in pages and the sign-in page send each other there.
import { useEffect, type ReactNode } from "react";
import { Navigate, useNavigate } from "react-router";
import { useSignal } from "../lib/signal";
import { loggedIn } from "../session/sessionStore";
import { LoginPage } from "../pages/login/LoginPage";

export function RootRedirect() {
  const signedIn = useSignal(loggedIn);
  return <Navigate to={signedIn ? "/app" : "/login"} replace />;
}

// Renders its page only while signed in; goes to the sign-in page otherwise.
export function RequireLogin({ children }: { children: ReactNode }) {
  const signedIn = useSignal(loggedIn);
  const navigate = useNavigate();
  useEffect(() => {
    if (!signedIn) navigate("/login", { replace: true });
  }, [signedIn, navigate]);
  return signedIn ? <>{children}</> : null;
}

export function LoginRoute() {
  const signedIn = useSignal(loggedIn);
  const navigate = useNavigate();
  useEffect(() => {
    if (signedIn) navigate("/app", { replace: true });
  }, [signedIn, navigate]);
  return signedIn ? null : <LoginPage />;
}
