import type { ReactNode } from 'react';

export interface PageHeadingProps {
  eyebrow: string;
  title: string;
  text: string;
  children?: ReactNode;
}

export function PageHeading({ eyebrow, title, text, children }: PageHeadingProps) {
  return (
    <div className="page-heading">
      <div>
        <p className="eyebrow">{eyebrow}</p>
        <h1 tabIndex={-1}>{title}</h1>
        <p className="page-text">{text}</p>
      </div>
      {children ? <div className="page-heading-actions">{children}</div> : null}
    </div>
  );
}
