import type { ProviderId } from "../../lib/auth/providers";

// Small marks of our own for the provider buttons, drawn at 16 px.

function GoogleMark() {
  return (
    <g fill="none" strokeWidth="2.6">
      <path d="M3.76 3.76A6 6 0 0 1 13.2 5" stroke="#EA4335" />
      <path d="M3.76 12.24A6 6 0 0 1 3.76 3.76" stroke="#FBBC05" />
      <path d="M12.24 12.24A6 6 0 0 1 3.76 12.24" stroke="#34A853" />
      <path d="M14 8A6 6 0 0 1 12.24 12.24M8 8H14" stroke="#4285F4" />
    </g>
  );
}

function MicrosoftMark() {
  return (
    <g>
      <rect x="1" y="1" width="6.5" height="6.5" fill="#F25022" />
      <rect x="8.5" y="1" width="6.5" height="6.5" fill="#7FBA00" />
      <rect x="1" y="8.5" width="6.5" height="6.5" fill="#00A4EF" />
      <rect x="8.5" y="8.5" width="6.5" height="6.5" fill="#FFB900" />
    </g>
  );
}

function GitHubMark() {
  return (
    <g>
      <circle cx="8" cy="8" r="7.5" fill="#1F2328" />
      <path
        d="M4.5 6.5V3.5L6.8 5.2Q8 4.9 9.2 5.2L11.5 3.5V6.5Q12.5 8 11.5 10Q10 11.8 8 11.8Q6 11.8 4.5 10Q3.5 8 4.5 6.5Z"
        fill="#FFFFFF"
      />
    </g>
  );
}

function AppleMark() {
  return (
    <g fill="#000000">
      <path d="M8 4.6C6.6 3.8 3.2 3.9 3.2 8C3.2 11.3 5.3 14.5 6.6 14.5C7.3 14.5 7.5 14.1 8 14.1C8.5 14.1 8.7 14.5 9.4 14.5C10.7 14.5 12.8 11.3 12.8 8C12.8 3.9 9.4 3.8 8 4.6Z" />
      <path d="M8.2 4.2C8.2 2.6 9.4 1.5 10.8 1.4C10.8 2.9 9.7 4.1 8.2 4.2Z" />
    </g>
  );
}

const MARKS: Record<ProviderId, () => React.JSX.Element> = {
  google: GoogleMark,
  microsoft: MicrosoftMark,
  github: GitHubMark,
  apple: AppleMark,
};

export function ProviderMark({ provider }: { provider: ProviderId }) {
  const Mark = MARKS[provider];
  return (
    <svg width="16" height="16" viewBox="0 0 16 16" aria-hidden="true" data-provider-mark={provider}>
      <Mark />
    </svg>
  );
}
