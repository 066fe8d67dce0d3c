import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { AppRoot } from "./app/AppRoot";
import { ErrorBoundary } from "./components/ErrorBoundary";
import "./styles/index.css";

const APP_AREA = "The dashboard";

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <ErrorBoundary area={APP_AREA}>
      <AppRoot />
    </ErrorBoundary>
  </StrictMode>,
);
